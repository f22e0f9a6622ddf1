/*
 * Builds and signs X.509 certificates in memory with OpenSSL. The authority keeps its key and its
 * own certificate as PEM text, and each issuing call parses that text again to get the issuer's
 * name and key identifier. Certificates start from a common template, then receive names and
 * extensions, and are signed last, because a signature covers everything set before it. Failures
 * in key generation, extensions or server certificates throw, while an unusable certification
 * request gives an empty text.
 */
#include "support/test_ca.h"

#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <memory>
#include <stdexcept>

namespace kivano::test {
namespace {

// Turns an OpenSSL free function into a stateless deleter type, so the pointers below release
// their objects on every path, including when require() throws.
template <auto Free>
struct Deleter {
  template <class T>
  void operator()(T* object) const {
    Free(object);
  }
};
using X509Ptr = std::unique_ptr<X509, Deleter<X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free_all>>;
using RequestPtr = std::unique_ptr<X509_REQ, Deleter<X509_REQ_free>>;

void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test CA: ") + what);
}

std::string bioText(BIO* bio) {
  // BIO_get_mem_data only lends the BIO's buffer, so the text is copied out before the caller
  // frees the BIO.
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(size));
}

std::string pemOf(X509* certificate) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(bio.get(), certificate);
  return bioText(bio.get());
}

std::string pemOf(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  // No cipher and no passphrase: the key is written unencrypted.
  PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  return bioText(bio.get());
}

X509Ptr readCertificate(std::string_view pem) {
  // The length is passed explicitly because a string_view need not end in a zero byte. The BIO
  // reads the caller's memory without copying it.
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  return X509Ptr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

// `value` uses OpenSSL's configuration syntax, where a leading "critical," marks the extension
// critical. The context supplies the certificates that values such as "hash" and "keyid" are
// computed from, so the subject's public key must already be set.
void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  require(extension != nullptr, "extension");
  X509_add_ext(certificate, extension, -1);
  // X509_add_ext stores a copy, so this one is still ours to free.
  X509_EXTENSION_free(extension);
}

// A certificate with a random serial, valid from an hour ago for `days`.
X509Ptr newCertificate(EVP_PKEY* subjectKey, long days) {
  X509Ptr certificate(X509_new());
  // Version numbers count from zero: 2 means X.509 v3, which extensions require.
  X509_set_version(certificate.get(), 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // Clears the sign bit, e.g. 0xFF becomes 0x7F, so that the number fits in 16 bytes of DER
  // without an extra leading zero byte.
  serial[0] &= 0x7F;
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
  BN_free(number);
  // Starting an hour back lets a peer whose clock runs slightly behind accept the certificate.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), days * 24 * 3600);
  X509_set_pubkey(certificate.get(), subjectKey);
  return certificate;
}

}  // namespace

TestCa::TestCa(std::string_view commonName) {
  auto key = generateRsaKey(2048);
  require(key.ok(), "key");
  key_ = key.value();
  X509Ptr certificate = newCertificate(key_.get(), 30);
  X509_NAME* name = X509_get_subject_name(certificate.get());
  // The string copy supplies the terminating zero that length -1 relies on; the temporary lives
  // until the call ends.
  X509_NAME_add_entry_by_txt(
      name, "CN", MBSTRING_UTF8,
      reinterpret_cast<const unsigned char*>(std::string(commonName).c_str()), -1, -1, 0);
  // Issuer equals subject, which together with signing by its own key makes the certificate
  // self-signed.
  X509_set_issuer_name(certificate.get(), name);
  addExtension(certificate.get(), certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(certificate.get(), certificate.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  // Hashes the public key into the identifier that issued certificates later refer to through
  // "keyid".
  addExtension(certificate.get(), certificate.get(), NID_subject_key_identifier, "hash");
  // X509_sign returns the signature's size, so anything above zero is success.
  require(X509_sign(certificate.get(), key_.get(), EVP_sha256()) > 0, "sign");
  certificatePem_ = pemOf(certificate.get());
}

// The certificate text is stored as given and not compared with the key; the caller must pass a
// matching pair.
TestCa::TestCa(std::string_view certificatePem, std::string_view keyPem)
    : certificatePem_(certificatePem) {
  BioPtr bio(BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size())));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
  require(key != nullptr, "read key");
  key_ = PrivateKey(key, EVP_PKEY_free);
}

// `names` must not be empty, since its first entry becomes the common name. The new key belongs to
// the server and is returned with the certificate; the authority's key only signs.
Identity TestCa::issueServerCertificate(const std::vector<std::string>& names) const {
  auto key = generateRsaKey(2048);
  require(key.ok(), "key");
  X509Ptr issuer = readCertificate(certificatePem_);
  X509Ptr certificate = newCertificate(key->get(), 30);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate.get()), "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(names.front().c_str()), -1, -1,
                             0);
  X509_set_issuer_name(certificate.get(), X509_get_subject_name(issuer.get()));
  std::string alternatives;
  for (const std::string& name : names) {
    if (!alternatives.empty()) alternatives += ',';
    const bool address = name.find_first_not_of("0123456789.:") == std::string::npos;
    alternatives += (address ? "IP:" : "DNS:") + name;
  }
  addExtension(certificate.get(), issuer.get(), NID_subject_alt_name, alternatives);
  addExtension(certificate.get(), issuer.get(), NID_ext_key_usage, "serverAuth");
  addExtension(certificate.get(), issuer.get(), NID_authority_key_identifier, "keyid");
  require(X509_sign(certificate.get(), key_.get(), EVP_sha256()) > 0, "sign");
  return {pemOf(certificate.get()), pemOf(key->get())};
}

std::string TestCa::issueFromRequest(std::string_view csrPem) const {
  BioPtr bio(BIO_new_mem_buf(csrPem.data(), static_cast<int>(csrPem.size())));
  RequestPtr request(PEM_read_bio_X509_REQ(bio.get(), nullptr, nullptr, nullptr));
  if (!request) return {};
  EVP_PKEY* requestKey = X509_REQ_get0_pubkey(request.get());
  // The request must be signed by the key it contains, which shows that the requester holds the
  // private key.
  if (requestKey == nullptr || X509_REQ_verify(request.get(), requestKey) != 1) return {};

  X509Ptr issuer = readCertificate(certificatePem_);
  X509Ptr certificate = newCertificate(requestKey, 365);
  X509_set_subject_name(certificate.get(), X509_REQ_get_subject_name(request.get()));
  X509_set_issuer_name(certificate.get(), X509_get_subject_name(issuer.get()));
  STACK_OF(X509_EXTENSION)* extensions = X509_REQ_get_extensions(request.get());
  // With no extensions in the request the stack may be null; its count is then -1 and the loop
  // does not run.
  for (int i = 0; i < sk_X509_EXTENSION_num(extensions); ++i) {
    X509_add_ext(certificate.get(), sk_X509_EXTENSION_value(extensions, i), -1);
  }
  // X509_add_ext copied each entry, so the stack and its elements are both released here.
  sk_X509_EXTENSION_pop_free(extensions, X509_EXTENSION_free);
  if (X509_sign(certificate.get(), key_.get(), EVP_sha256()) <= 0) return {};
  return pemOf(certificate.get());
}

std::filesystem::path TestCa::writeCertificate(const std::filesystem::path& directory) const {
  std::filesystem::create_directories(directory);
  const auto path = directory / "test-ca.pem";
  std::ofstream(path, std::ios::binary) << certificatePem_;
  return path;
}

// Takes the bytes between the file part's header and the closing boundary, which must end the body
// exactly. The line break before the boundary belongs to the boundary and is not returned.
std::string csrFromForm(std::string_view body) {
  constexpr std::string_view kFileStart = "filename*=utf-8''distributor.csr\r\n\r\n";
  constexpr std::string_view kEnd = "\r\n--*****--\r\n";
  const auto start = body.find(kFileStart);
  if (start == std::string_view::npos || !body.ends_with(kEnd)) return {};
  const auto from = start + kFileStart.size();
  return std::string(body.substr(from, body.size() - kEnd.size() - from));
}

}  // namespace kivano::test
