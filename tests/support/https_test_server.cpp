/*
 * Serves each TLS connection in a coroutine of its own, which takes a single request through
 * handshake, read, record, handler and reply. All coroutines share one io_context run by one
 * thread, so a handler that blocks holds up the other connections. The constructor sets up
 * credentials, handler and listening socket before it starts that thread. Server and test threads
 * share the list of requests, which a mutex guards.
 */
#include "support/https_test_server.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <thread>

namespace kivano::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using asio::ip::tcp;

struct HttpsTestServer::State {
  asio::io_context io;
  ssl::context tls{ssl::context::tls_server};
  tcp::acceptor acceptor{io};
  Handler handler;
  mutable std::mutex mu;
  std::vector<CapturedRequest> requests;
  std::thread thread;

  asio::awaitable<void> serve(tcp::socket socket) {
    beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), tls);
    // One deadline covers the whole exchange, as it isn't renewed later; a client that stalls
    // makes the pending operation fail.
    beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(30));
    // Shake hands; a client that refuses our certificate ends here
    auto [handshakeError] = co_await stream.async_handshake(ssl::stream_base::server,
                                                            asio::as_tuple(asio::use_awaitable));
    if (handshakeError) co_return;

    // Read the request and record it
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    auto [readError, size] =
        co_await http::async_read(stream, buffer, request, asio::as_tuple(asio::use_awaitable));
    if (readError) co_return;
    // The result is null when the client sent no name, and a std::string must not be built from
    // null.
    const char* serverName = SSL_get_servername(stream.native_handle(), TLSEXT_NAMETYPE_host_name);
    CapturedRequest captured{serverName ? serverName : "",
                             std::string(request.method_string()),
                             std::string(request.target()),
                             {},
                             request.body()};
    for (const auto& field : request) {
      captured.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    {
      // Recording comes before the handler, so requests() also shows requests that get an error
      // answer. The lock ends before the handler runs.
      std::lock_guard lock(mu);
      requests.push_back(captured);
    }

    // Send the canned answer and close
    const CannedResponse canned = handler(captured);
    http::response<http::string_body> response{static_cast<http::status>(canned.status), 11};
    response.set(http::field::content_type, canned.contentType);
    response.keep_alive(false);
    response.body() = canned.body;
    // Derives Content-Length from the body, so it must follow the body's assignment.
    response.prepare_payload();
    co_await http::async_write(stream, response, asio::as_tuple(asio::use_awaitable));
    co_await stream.async_shutdown(asio::as_tuple(asio::use_awaitable));
  }

  asio::awaitable<void> acceptLoop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
      if (ec) co_return;
      asio::co_spawn(io, serve(std::move(socket)), asio::detached);
    }
  }
};

HttpsTestServer::HttpsTestServer(const Identity& identity, Handler handler)
    : state_(std::make_unique<State>()) {
  state_->handler = std::move(handler);
  state_->tls.use_certificate_chain(asio::buffer(identity.certificatePem));
  state_->tls.use_private_key(asio::buffer(identity.keyPem), ssl::context::pem);
  // With port 0 the kernel picks a free port, which port() reads back. Clients can connect once
  // the constructor returns, because listen() has already run by then.
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  state_->acceptor.open(endpoint.protocol());
  state_->acceptor.bind(endpoint);
  state_->acceptor.listen();
  // Queued before the thread starts, because io.run() returns at once when it has no work.
  asio::co_spawn(state_->io, state_->acceptLoop(), asio::detached);
  state_->thread = std::thread([state = state_.get()] { state->io.run(); });
}

HttpsTestServer::~HttpsTestServer() {
  // stop() makes run() return without waiting for open connections. The join must finish before
  // state_ is destroyed, as the thread uses it through a raw pointer.
  state_->io.stop();
  state_->thread.join();
}

unsigned short HttpsTestServer::port() const {
  return state_->acceptor.local_endpoint().port();
}

std::vector<CapturedRequest> HttpsTestServer::requests() const {
  std::lock_guard lock(state_->mu);
  return state_->requests;
}

HttpsTestServer::Handler issuingHandler(const TestCa& ca) {
  return [&ca](const CapturedRequest& request) {
    const std::string certificate = ca.issueFromRequest(csrFromForm(request.body));
    if (certificate.empty()) return CannedResponse{400, "bad request\n"};
    return CannedResponse{200, certificate, "application/x-pem-file"};
  };
}

}  // namespace kivano::test
