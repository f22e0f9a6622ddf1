// How TLS clients decide whether to trust a server: the way this system does.
#pragma once

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream_base.hpp>
#include <functional>
#include <memory>
#include <string>

#include "platform/await.h"

namespace kivano {

// Makes the context verify every server it talks to for the given host name (or address
// literal): the chain up to a trusted root and the name in the server's certificate. Shake hands
// with clientHandshake.
//
// On Windows the chain goes to the system's chain engine (CryptoAPI, SSL server policy, the host
// name): roots Windows has not stored yet are fetched the Windows way, and certificates in the
// Disallowed store, enterprise policy and revocation are honoured. Since fetching may take
// seconds, the handshake stops at the server's chain, the engine judges it on the CPU pool, and
// the handshake goes on with its verdict; nothing goes to the server before it. A file named by
// SSL_CERT_FILE adds trust anchors for tests; it never overrides an explicit distrust.
// Elsewhere OpenSSL verifies against the system's default paths (SSL_CERT_FILE and SSL_CERT_DIR
// included), inside the handshake.
void useSystemVerification(boost::asio::ssl::context& context, const std::string& host);

// A server's chain as the handshake received it, kept for a judge that runs after the handshake's
// callback has returned.
struct PeerChain {
  std::shared_ptr<X509> leaf;
  std::shared_ptr<STACK_OF(X509)> intermediates;  // as the server sent them
  std::string dnsName;                            // the host name to check, or empty
  std::string address;                            // else the address literal to check
};

struct ChainVerdict {
  int error = X509_V_OK;  // an OpenSSL verification error code
  std::string detail;     // for the log: what the judge found
  // Nothing against the chain but a root the judge does not know: the test anchors of
  // SSL_CERT_FILE may still vouch for it.
  bool onlyRootUnknown = false;
};

// A judge of a server's chain that may block for seconds. It runs on the CPU pool.
using ChainVerifier = std::function<ChainVerdict(const PeerChain&)>;

// Has every later useSystemVerification judge chains with `verifier`, as on Windows with the
// chain engine; an empty function restores the system's way. Tests hand in a judge that blocks
// until they release it.
void setChainVerifier(ChainVerifier verifier);

// True when the handshake stopped for the server's chain to be judged.
bool awaitsChainVerdict(SSL* ssl);

// Judges the chain the handshake stopped at, on the CPU pool; the handshake can go on after it.
boost::asio::awaitable<void> judgeChain(SSL* ssl);

// The same on the calling thread, for programs without an I/O thread to keep free.
void judgeChainNow(SSL* ssl);

// The client's handshake on a stream whose context went through useSystemVerification; the
// I/O thread serves everything else while a chain is judged.
template <class Stream>
boost::asio::awaitable<boost::system::error_code> clientHandshake(Stream& stream) {
  for (;;) {
    auto [ec] = co_await stream.async_handshake(boost::asio::ssl::stream_base::client, kAwait);
    if (!ec || !awaitsChainVerdict(stream.native_handle())) co_return ec;
    co_await judgeChain(stream.native_handle());
  }
}

}  // namespace kivano
