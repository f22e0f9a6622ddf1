/*
 * Wraps OpenSSL's key handling so that callers deal in shared PrivateKey handles, byte strings and
 * Result errors. A key comes from generateRsaKey() or decodePkcs8RsaKey() and is then passed to
 * publicKeyDer() and signSha512(). Failed OpenSSL calls are reported through openSslError(), which
 * also empties the error queue.
 */
#include "signing/rsa_key.h"

#include <openssl/err.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace kivano {
namespace {

// Takes over the caller's reference; the last copy of the handle frees the key.
PrivateKey ownKey(EVP_PKEY* key) {
  return PrivateKey(key, EVP_PKEY_free);
}

}  // namespace

std::string openSslError(std::string_view fallback) {
  // ERR_get_error() removes the oldest entry. The rest are cleared below, so that they cannot be
  // reported for a later failure.
  unsigned long code = ERR_get_error();
  std::string message(fallback);
  if (code != 0) {
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    message = text;
  }
  ERR_clear_error();
  return message;
}

Result<PrivateKey> generateRsaKey(int bits) {
  EVP_PKEY* key = EVP_RSA_gen(static_cast<unsigned>(bits));
  if (key == nullptr) return Error{openSslError("RSA key generation failed")};
  return ownKey(key);
}

Result<PrivateKey> decodePkcs8RsaKey(std::string_view der) {
  const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
  PKCS8_PRIV_KEY_INFO* info =
      d2i_PKCS8_PRIV_KEY_INFO(nullptr, &cursor, static_cast<long>(der.size()));
  if (info == nullptr) return Error{openSslError("not a PKCS #8 private key")};
  EVP_PKEY* key = EVP_PKCS82PKEY(info);
  // The key does not depend on info, which is released here before the check so that success and
  // failure both free it.
  PKCS8_PRIV_KEY_INFO_free(info);
  if (key == nullptr) return Error{openSslError("not a PKCS #8 private key")};
  // Owned before the type check, so that the early return releases the key.
  PrivateKey owned = ownKey(key);
  if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) return Error{"not an RSA key"};
  return owned;
}

Result<std::string> publicKeyDer(const PrivateKey& key) {
  // Given a null pointer, i2d_PUBKEY() allocates the buffer itself; it is copied below and goes
  // back through OPENSSL_free().
  unsigned char* der = nullptr;
  int size = i2d_PUBKEY(key.get(), &der);
  if (size <= 0) return Error{openSslError("cannot encode the public key")};
  std::string out(reinterpret_cast<const char*>(der), static_cast<std::size_t>(size));
  OPENSSL_free(der);
  return out;
}

Result<std::string> signSha512(const PrivateKey& key, std::string_view data) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  EVP_MD_CTX_free);
  EVP_PKEY_CTX* keyContext = nullptr;
  std::size_t size = 0;
  // The digest context owns keyContext, so nothing frees it separately. The last call has no
  // output buffer and only reports the room needed, 256 bytes for a 2048-bit key.
  if (!context ||
      EVP_DigestSignInit(context.get(), &keyContext, EVP_sha512(), nullptr, key.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &size, nullptr, 0) != 1) {
    return Error{openSslError("signing failed")};
  }
  std::string signature(size, '\0');
  if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
    return Error{openSslError("signing failed")};
  }
  // The signing call took size as the room available and set it to the bytes written.
  signature.resize(size);
  return signature;
}

}  // namespace kivano
