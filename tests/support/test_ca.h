// A certificate authority for tests, made in memory with OpenSSL: it issues the certificate of a
// local HTTPS server (for 127.0.0.1 and localhost) and distributor certificates for the
// certification requests the installer sends, so a re-signed package can be checked end to end.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "signing/rsa_key.h"

namespace kivano::test {

struct Identity {
  std::string certificatePem;
  std::string keyPem;
};

class TestCa {
 public:
  // A fresh RSA-2048 self-signed authority.
  explicit TestCa(std::string_view commonName = "Kivano test CA");
  // An existing authority, e.g. the stand-in CA under tools/demo-keys/.
  TestCa(std::string_view certificatePem, std::string_view keyPem);

  const std::string& certificatePem() const { return certificatePem_; }

  // A TLS server certificate with these DNS names and IP addresses as subject alternative names.
  Identity issueServerCertificate(const std::vector<std::string>& names = {"127.0.0.1",
                                                                           "localhost"}) const;

  // A distributor certificate for the PEM certification request: its subject, key and extensions,
  // signed with SHA-256, valid for a year. Empty when the request cannot be read or verified.
  std::string issueFromRequest(std::string_view csrPem) const;

  // Writes the authority's certificate into `directory` and returns the file's path, for
  // SSL_CERT_FILE.
  std::filesystem::path writeCertificate(const std::filesystem::path& directory) const;

 private:
  PrivateKey key_;
  std::string certificatePem_;
};

// The CSR text of the installer's multipart form (the file part), or empty.
std::string csrFromForm(std::string_view body);

}  // namespace kivano::test
