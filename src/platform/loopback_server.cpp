#include "platform/loopback_server.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/verb.hpp>
#include <exception>
#include <set>
#include <utility>

#include "platform/await.h"
#include "platform/listen.h"
#include "platform/log.h"

namespace kivano {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct LoopbackServerState {
  struct Connection {
    explicit Connection(tcp::socket socket) : stream(std::move(socket)) {}
    beast::tcp_stream stream;
    bool busy = false;  // between reading a request header and sending its answer
  };

  LoopbackServerState(tcp::acceptor& acceptor, LoopbackServerSettings settings, HttpHandler handler)
      : acceptor(acceptor),
        settings(std::move(settings)),
        handler(std::move(handler)),
        drained(acceptor.get_executor()) {}

  tcp::acceptor& acceptor;
  const LoopbackServerSettings settings;
  const HttpHandler handler;
  std::set<std::shared_ptr<Connection>> connections;
  bool stopping = false;
  asio::steady_timer drained;  // cut short when the last connection ends during a drain
};

namespace {

using State = LoopbackServerState;
using Connection = State::Connection;

// Ends the connection whichever way its coroutine ends, and tells a drain when it was the last.
struct ConnectionEnd {
  State& server;
  std::shared_ptr<Connection> connection;
  ~ConnectionEnd() {
    boost::system::error_code ignored;
    connection->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    connection->stream.close();
    server.connections.erase(connection);
    if (server.stopping && server.connections.empty()) server.drained.cancel();
  }
};

bool namesThisListener(const State& server, const http::request_header<>& header) {
  auto host = header.find(http::field::host);
  if (host == header.end()) return false;
  return namesLoopbackListener(host->value(), server.settings.port);
}

// The handler's reply, or the refusal of a request addressed to another name.
asio::awaitable<HttpReply> replyTo(const State& server, HttpRequest& request) {
  if (!namesThisListener(server, request.header())) co_return server.settings.foreignHost();
  co_return co_await server.handler(request);
}

asio::awaitable<void> session(std::shared_ptr<State> server,
                              std::shared_ptr<Connection> connection) {
  const ConnectionEnd end{*server, connection};
  const HttpDeadlines& deadlines = server->settings.deadlines;
  auto& stream = connection->stream;
  beast::flat_buffer buffer;
  for (;;) {
    HttpRequestParser parser;
    parser.header_limit(server->settings.headerLimit);
    parser.body_limit(boost::none);  // bodies are read only as far as a handler wants them

    // Read a request header in time: a client that stays idle or trickles is closed at the
    // deadline.
    stream.expires_after(deadlines.request);
    auto [ec, n] = co_await http::async_read_header(stream, buffer, parser, kAwait);
    if (ec) break;
    connection->busy = true;
    if (!deadlines.bodyByRequestDeadline) stream.expires_never();
    const auto& header = parser.get();

    // Hand the request to the handler
    HttpRequest request(stream, buffer, parser);
    HttpReply reply = co_await replyTo(*server, request);
    if (!reply.answer) break;  // the handler had the connection and has ended its response

    // Send the answer. A body nobody read leaves the connection out of step: close it.
    const bool keepAlive =
        header.keep_alive() && parser.is_done() && !reply.closeAfter && !server->stopping;
    if (deadlines.answer) {
      stream.expires_after(*deadlines.answer);
    } else {
      stream.expires_never();
    }
    ec = co_await sendAnswer(stream, *reply.answer, header.version(), keepAlive,
                             header.method() == http::verb::head);
    connection->busy = false;
    if (ec || !keepAlive || server->stopping) break;
  }
}

asio::awaitable<boost::system::error_code> acceptConnections(std::shared_ptr<State> server) {
  for (;;) {
    auto [ec, socket] = co_await acceptConnection(server->acceptor);
    if (ec) co_return ec;
    if (server->stopping) co_return asio::error::operation_aborted;
    auto connection = std::make_shared<Connection>(std::move(socket));
    server->connections.insert(connection);
    asio::co_spawn(server->acceptor.get_executor(), session(server, std::move(connection)),
                   // A session that throws (out of memory, a surprise) ends alone; the server
                   // goes on.
                   [](const std::exception_ptr& failure) {
                     if (failure) logException("session failed: ", failure);
                   });
  }
}

asio::awaitable<void> drainConnections(std::shared_ptr<State> server,
                                       std::chrono::steady_clock::duration grace) {
  server->stopping = true;
  boost::system::error_code ignored;
  server->acceptor.close(ignored);
  for (const auto& connection : server->connections) {
    if (!connection->busy) connection->stream.close();
  }
  if (!server->connections.empty()) {
    server->drained.expires_after(grace);
    co_await server->drained.async_wait(kAwait);
  }
  for (const auto& connection : server->connections) connection->stream.close();
}

}  // namespace

asio::awaitable<std::string> HttpRequest::readBody(std::size_t limit) {
  return readBodyUpTo(stream_, buffer_, parser_, limit);
}

beast::tcp_stream& HttpRequest::takeOver() {
  stream_.expires_never();
  return stream_;
}

LoopbackServer::LoopbackServer(tcp::acceptor& acceptor, LoopbackServerSettings settings,
                               HttpHandler handler)
    : state_(std::make_shared<LoopbackServerState>(acceptor, std::move(settings),
                                                   std::move(handler))) {}

// Both coroutines hold the state themselves: a handle may go before they run.
asio::awaitable<boost::system::error_code> LoopbackServer::serve() {
  return acceptConnections(state_);
}

asio::awaitable<void> LoopbackServer::drain(std::chrono::steady_clock::duration grace) {
  return drainConnections(state_, grace);
}

}  // namespace kivano
