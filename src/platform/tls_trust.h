// Where TLS connections get their trusted roots: the system's store (on Linux the OpenSSL default
// paths; SSL_CERT_FILE adds a test CA; on Windows the system ROOT store).
#pragma once

#include <boost/asio/ssl/context.hpp>

namespace kivano {

void useSystemTrustStore(boost::asio::ssl::context& context);

}  // namespace kivano
