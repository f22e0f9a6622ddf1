// RSA keys for the distributor signature: making a fresh key, reading one from PKCS #8 DER, the
// public half as SubjectPublicKeyInfo DER, and RSA PKCS #1 v1.5 signatures over SHA-512.
// Thin wrappers over OpenSSL's EVP interface; errors carry OpenSSL's own text.
#pragma once

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kivano {

using PrivateKey = std::shared_ptr<EVP_PKEY>;

Result<PrivateKey> generateRsaKey(int bits);

// A PKCS #8 PrivateKeyInfo in DER form; any other key type than RSA gives "not an RSA key".
Result<PrivateKey> decodePkcs8RsaKey(std::string_view der);

// The standard PKIX SubjectPublicKeyInfo DER of the key's public half.
Result<std::string> publicKeyDer(const PrivateKey& key);

// SHA-512 of the data, signed by RSASSA-PKCS1-v1_5 (deterministic).
Result<std::string> signSha512(const PrivateKey& key, std::string_view data);

// The message of OpenSSL's most recent error (and clears its queue), or the fallback.
std::string openSslError(std::string_view fallback);

}  // namespace kivano
