// The one HTTP/1.1 server under both of ours on their loopback ports (the wizard's and the sign-in
// listener): it accepts on the caller's listening acceptor, serves each connection on a coroutine
// of its own, reads each request's header within its limit and deadline, refuses a request whose
// Host is not the listener's own name (so a page elsewhere cannot reach it through DNS
// rebinding), hands every other request to the server's handler, sends the handler's answer with
// the security headers (sendAnswer), and stops gracefully. What a request means, and every word
// of an answer, is the handler's; this knows no path.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/http_toolkit.h"

namespace kivano {

// What a handler made of a request.
struct HttpReply {
  // An answer to send. The connection then serves another request unless the client asked
  // otherwise, part of the body was left unread, the server is stopping, or `closeAfter` says so.
  HttpReply(HttpAnswer answer, bool closeAfter = false)
      : answer(std::move(answer)), closeAfter(closeAfter) {}

  // The handler took the connection over (HttpRequest::takeOver) and has ended its response:
  // nothing more is sent, and the connection ends.
  static HttpReply tookOver() { return HttpReply(); }

  std::optional<HttpAnswer> answer;
  bool closeAfter = false;

 private:
  HttpReply() = default;
};

// One request as its handler sees it: the header, the body as far as the handler reads it, and
// the connection itself for a response that stays open.
class HttpRequest {
 public:
  HttpRequest(boost::beast::tcp_stream& stream, boost::beast::flat_buffer& buffer,
              HttpRequestParser& parser)
      : stream_(stream), buffer_(buffer), parser_(parser) {}

  const boost::beast::http::request_header<>& header() const { return parser_.get(); }

  // At most `limit` bytes of the body (readBodyUpTo); a body left unread closes the connection
  // after the answer.
  boost::asio::awaitable<std::string> readBody(std::size_t limit);

  // The connection, for a response the handler writes itself and holds open (an event stream):
  // it has no deadline from here on. The handler then returns HttpReply::tookOver().
  boost::beast::tcp_stream& takeOver();

 private:
  boost::beast::tcp_stream& stream_;
  boost::beast::flat_buffer& buffer_;
  HttpRequestParser& parser_;
};

using HttpHandler = std::function<boost::asio::awaitable<HttpReply>(HttpRequest&)>;

struct LoopbackServerState;  // the server's own, in its source file

// How long each step of a request may take.
struct HttpDeadlines {
  // From the moment the server waits for a request (also on an idle kept-alive connection) until
  // its header is in.
  std::chrono::steady_clock::duration request;
  // Whether the body the handler reads must be in by that same deadline; else it has none.
  bool bodyByRequestDeadline = false;
  // To send one answer; none: no limit.
  std::optional<std::chrono::steady_clock::duration> answer;
};

struct LoopbackServerSettings {
  unsigned short port = 0;  // a request must name 127.0.0.1:port or localhost:port as its Host
  std::function<HttpReply()> foreignHost;  // the answer to a request for any other Host
  std::uint32_t headerLimit = 8 * 1024;    // bytes of one request's header
  HttpDeadlines deadlines;
};

// A handle on one server; its copies are the same server. Everything of it (accepting, each
// connection, the handler, the drain) runs on the acceptor's executor, so its state needs no
// lock as long as that executor runs one handler at a time (one thread, or a strand). The
// acceptor must stay until serve() has returned and a drain has ended.
class LoopbackServer {
 public:
  LoopbackServer(boost::asio::ip::tcp::acceptor& acceptor, LoopbackServerSettings settings,
                 HttpHandler handler);

  // Accepts until accepting fails for good (the acceptor was closed, or broke) and returns that
  // error; a connection accepted once the server is stopping is closed at once. Each connection
  // goes on until it ends on its own or the drain ends it.
  boost::asio::awaitable<boost::system::error_code> serve();

  // Stops accepting and closes the acceptor at once (which frees the port), ends idle
  // connections, and gives requests still being answered `grace` before their connections are
  // closed too. Answers sent meanwhile close their connection.
  boost::asio::awaitable<void> drain(std::chrono::steady_clock::duration grace);

 private:
  std::shared_ptr<LoopbackServerState> state_;
};

}  // namespace kivano
