// RSA keys and signature checks for tests of the certificate request and package signing.
#pragma once

#include <string>
#include <string_view>

#include "signing/rsa_key.h"

namespace kivano::test {

// One RSA-2048 key per test process (made on first use), and a second, different one.
const PrivateKey& testKey();
const PrivateKey& otherTestKey();

// True when `signature` is an RSA PKCS #1 v1.5 SHA-512 signature of `data` by the public key in
// the DER certificate or public key given.
bool verifiesWithCertificate(std::string_view certificateDer, std::string_view data,
                             std::string_view signature);
bool verifiesWithKey(const PrivateKey& key, std::string_view data, std::string_view signature);

std::string base64Decode(std::string_view text);

// The key as PKCS #8 DER, the form the self-test reads.
std::string pkcs8Der(const PrivateKey& key);

}  // namespace kivano::test
