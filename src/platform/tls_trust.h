// How TLS clients decide whether to trust a server: the way this system does.
#pragma once

#include <boost/asio/ssl/context.hpp>
#include <string>

namespace kivano {

// Makes the context verify every server it talks to for the given host name (or address
// literal): the chain up to a trusted root and the name in the server's certificate.
//
// On Windows the chain goes to the system's chain engine (CryptoAPI, SSL server policy, the host
// name), from inside the handshake: roots Windows has not stored yet are fetched the Windows way,
// and certificates in the Disallowed store, enterprise policy and revocation are honoured. A file
// named by SSL_CERT_FILE adds trust anchors for tests; it never overrides an explicit distrust.
// Elsewhere OpenSSL verifies against the system's default paths (SSL_CERT_FILE and SSL_CERT_DIR
// included).
void useSystemVerification(boost::asio::ssl::context& context, const std::string& host);

}  // namespace kivano
