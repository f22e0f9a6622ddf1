#include "tls_trust.h"

namespace kivano {

void useSystemTrustStore(boost::asio::ssl::context& context) {
  boost::system::error_code ignored;
  // Honours SSL_CERT_FILE and SSL_CERT_DIR, which tests use to trust their own CA.
  context.set_default_verify_paths(ignored);
}

}  // namespace kivano
