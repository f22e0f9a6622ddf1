// Trusted roots for TLS clients: OpenSSL's default paths (SSL_CERT_FILE and SSL_CERT_DIR
// included, which tests use for their own CA); on Windows the system ROOT store instead, so that
// no CA bundle has to ship with the executable, and a file named by SSL_CERT_FILE.
#include "platform/tls_trust.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which it needs, and after OpenSSL's headers: wincrypt.h defines macros such
// as X509_NAME that clash with OpenSSL's declarations.
#include <wincrypt.h>
#endif

namespace kivano {
namespace {

#if defined(_WIN32)
// Copies every certificate of the current user's view of the system ROOT store into the
// context's store. Certificates OpenSSL cannot parse are skipped; duplicates are harmless.
void addWindowsRootStore(SSL_CTX* context) {
  HCERTSTORE roots = CertOpenSystemStoreW(0, L"ROOT");
  if (!roots) return;
  X509_STORE* trusted = SSL_CTX_get_cert_store(context);
  PCCERT_CONTEXT entry = nullptr;
  while ((entry = CertEnumCertificatesInStore(roots, entry)) != nullptr) {
    const unsigned char* der = entry->pbCertEncoded;
    X509* certificate = d2i_X509(nullptr, &der, static_cast<long>(entry->cbCertEncoded));
    if (!certificate) continue;
    X509_STORE_add_cert(trusted, certificate);
    X509_free(certificate);
  }
  CertCloseStore(roots, 0);
}
#endif

}  // namespace

void useSystemTrustStore(boost::asio::ssl::context& context) {
  boost::system::error_code ignored;
#if defined(_WIN32)
  // Not OpenSSL's default paths: compiled in on the build machine, on Windows they name a
  // directory that any user could create and fill with a CA of their own.
  addWindowsRootStore(context.native_handle());
  const char* testAuthorities = std::getenv("SSL_CERT_FILE");
  if (testAuthorities && *testAuthorities) context.load_verify_file(testAuthorities, ignored);
#else
  context.set_default_verify_paths(ignored);
#endif
}

}  // namespace kivano
