/*
 * Supplies RSA keys that live as long as the process, and checks signatures with OpenSSL directly.
 * Both public checks end in one SHA-512 verification, one taking a key and the other first
 * extracting it from a DER certificate. The remaining helpers convert base64 text and private keys
 * to raw bytes.
 */
#include "support/test_keys.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

namespace kivano::test {
namespace {

PrivateKey makeKey() {
  auto key = generateRsaKey(2048);
  if (!key) throw std::runtime_error(key.error().message);
  return key.value();
}

// A wrong signature and an OpenSSL error both give false; only a result of 1 counts as verified.
bool verifies(EVP_PKEY* key, std::string_view data, std::string_view signature) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  EVP_MD_CTX_free);
  return EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha512(), nullptr, key) == 1 &&
         EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(), reinterpret_cast<const unsigned char*>(data.data()),
                          data.size()) == 1;
}

}  // namespace

const PrivateKey& testKey() {
  // Initialised once, even when threads race for the first call. If makeKey() throws, the next
  // call tries again.
  static const PrivateKey key = makeKey();
  return key;
}

const PrivateKey& otherTestKey() {
  static const PrivateKey key = makeKey();
  return key;
}

bool verifiesWithKey(const PrivateKey& key, std::string_view data, std::string_view signature) {
  return verifies(key.get(), data, signature);
}

bool verifiesWithCertificate(std::string_view certificateDer, std::string_view data,
                             std::string_view signature) {
  // d2i_X509 advances the pointer it is given, so it gets a cursor of its own.
  const auto* cursor = reinterpret_cast<const unsigned char*>(certificateDer.data());
  X509* certificate = d2i_X509(nullptr, &cursor, static_cast<long>(certificateDer.size()));
  if (certificate == nullptr) return false;
  // Borrowed from the certificate, so it must not be freed and is used before X509_free.
  EVP_PKEY* key = X509_get0_pubkey(certificate);
  const bool ok = key != nullptr && verifies(key, data, signature);
  X509_free(certificate);
  return ok;
}

std::string base64Decode(std::string_view text) {
  std::string clean;
  for (char c : text) {
    if (c != '\n' && c != '\r') clean += c;
  }
  // Three bytes for every four characters, plus three spare.
  std::string out(clean.size() / 4 * 3 + 3, '\0');
  const int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                   reinterpret_cast<const unsigned char*>(clean.data()),
                                   static_cast<int>(clean.size()));
  if (size < 0) return {};
  out.resize(static_cast<std::size_t>(size));
  // EVP_DecodeBlock counts fill characters as zero bytes: "Zg==" decodes to three bytes, and
  // dropping two leaves "f".
  if (clean.ends_with("=="))
    out.resize(out.size() - 2);
  else if (clean.ends_with("="))
    out.resize(out.size() - 1);
  return out;
}

std::string pkcs8Der(const PrivateKey& key) {
  PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key.get());
  unsigned char* der = nullptr;
  // With a null `der`, OpenSSL allocates the output buffer, which must be released with
  // OPENSSL_free after copying.
  const int size = i2d_PKCS8_PRIV_KEY_INFO(info, &der);
  PKCS8_PRIV_KEY_INFO_free(info);
  std::string out(reinterpret_cast<const char*>(der), static_cast<std::size_t>(size));
  OPENSSL_free(der);
  return out;
}

}  // namespace kivano::test
