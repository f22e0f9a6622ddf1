// Re-signing the app package for one TV: the distributor signature file "signature1.xml" gets a
// new signature value made with the TV's key and a new certificate chain (distributor certificate,
// then the authority's), and every other entry is copied unchanged. The file digests inside the
// signature stay valid because no file changes; only the signed-info block is signed anew.
// The signature file is edited as text at four literal tags, never parsed as XML.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "signing/rsa_key.h"

namespace kivano {

// The package rewritten with a new distributor signature. The CA certificate comes before the key
// and the distributor certificate after it; both are PEM texts.
Result<std::string> resignWGT(std::string_view package, std::string_view caCert,
                              const PrivateKey& key, std::string_view distributorCert);

// One signature file with its signature value and key info replaced. The bodies are base64 text
// without line breaks (see pemBody).
Result<std::string> resignSignature1(std::string_view signatureFile, const PrivateKey& key,
                                     std::string_view distributorBody, std::string_view caBody);

}  // namespace kivano
