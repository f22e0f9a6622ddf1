/*
 * Sends one-shot HTTP requests for tests and follows a server's event stream over a connection
 * that stays open. A one-shot request blocks on an I/O context of its own until the exchange ends.
 * The stream client passes received bytes from `raw` through the chunk decoder to `text`, then out
 * as lines, parsed events or events picked by name. After the constructor its I/O context runs
 * only while a caller waits for a line, and in the destructor.
 */
#include "support/http_client.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/json.hpp>
#include <regex>

namespace kivano::test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

}  // namespace

HttpReply httpRequest(const HttpRequest& request) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  HttpReply reply;
  http::request<http::string_body> message;
  message.method_string(request.method);
  message.target(request.target);
  message.version(11);
  message.set(http::field::host, "127.0.0.1:" + std::to_string(request.port));
  for (const auto& [name, value] : request.headers) message.set(name, value);
  // Set after the caller's headers, so it wins over a Connection among them; a caller's Host
  // replaces the default above.
  message.set(http::field::connection, "close");
  message.body() = request.body;
  // An empty POST still gets "Content-Length: 0"; other requests without a body carry no length.
  if (!request.body.empty() || request.method == "POST") message.prepare_payload();

  // Named, because the coroutine reaches its captures through this object, which must outlive it.
  auto exchange = [&]() -> asio::awaitable<void> {
    // One deadline for connect, write and read together: it is not renewed between them.
    stream.expires_after(std::chrono::seconds(10));
    co_await stream.async_connect(
        tcp::endpoint(asio::ip::make_address(request.address), request.port), asio::use_awaitable);
    co_await http::async_write(stream, message, asio::use_awaitable);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    // An answer to HEAD may announce a length, but no body follows; without this the read would
    // wait for one.
    if (request.method == "HEAD") parser.skip(true);
    co_await http::async_read(stream, buffer, parser, asio::use_awaitable);
    reply.status = parser.get().result_int();
    for (const auto& field : parser.get()) {
      std::string name(field.name_string());
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      reply.headers.emplace(name, std::string(field.value()));
    }
    reply.body = parser.get().body();
  };
  // Status 0 tells the caller that no complete answer came; the exception goes no further.
  asio::co_spawn(io, exchange(), [&](std::exception_ptr failure) {
    if (failure) reply.status = 0;
  });
  io.run();
  return reply;
}

std::string tokenFromPage(const std::string& page) {
  std::smatch match;
  static const std::regex tokenPattern(R"re(var TOKEN = "([0-9a-f]{32})";)re");
  return std::regex_search(page, match, tokenPattern) ? match[1].str() : std::string();
}

struct EventStreamClient::State {
  // Declared before the socket, which uses it and so must be destroyed first.
  asio::io_context io;
  tcp::socket socket{io};
  std::string raw;   // bytes received, chunk framing included
  std::string text;  // de-chunked body text not yet split into lines
  bool headerDone = false;
  bool reading = false;
  bool closed = false;
  char scratch[4096];

  void startRead() {
    // One read at a time, as they share `scratch`. A read left pending by a timed-out wait serves
    // the next one.
    if (reading || closed) return;
    reading = true;
    socket.async_read_some(asio::buffer(scratch), [this](boost::system::error_code ec, size_t n) {
      reading = false;
      if (ec) {
        closed = true;
        return;
      }
      raw.append(scratch, n);
      decode();
    });
  }

  // Moves complete chunks from `raw` to `text`.
  void decode() {
    if (!headerDone) {
      auto end = raw.find("\r\n\r\n");
      if (end == std::string::npos) return;
      raw.erase(0, end + 4);
      headerDone = true;
    }
    for (;;) {
      auto lineEnd = raw.find("\r\n");
      if (lineEnd == std::string::npos) return;
      size_t size = std::stoul(raw.substr(0, lineEnd), nullptr, 16);
      // Waits until the whole chunk is there: "5\r\nhello\r\n" has lineEnd 1 and size 5, so it
      // needs 1+2+5+2 = 10 bytes.
      if (raw.size() < lineEnd + 2 + size + 2) return;
      text += raw.substr(lineEnd + 2, size);
      raw.erase(0, lineEnd + 2 + size + 2);
    }
  }
};

EventStreamClient::EventStreamClient(unsigned short port) : state_(new State) {
  state_->socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  std::string request = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nAccept: text/event-stream\r\n\r\n";
  asio::write(state_->socket, asio::buffer(request));
}

EventStreamClient::~EventStreamClient() {
  boost::system::error_code ignored;
  state_->socket.close(ignored);
  // Lets the cancelled read's handler run while the state it points to still exists.
  state_->io.run_for(std::chrono::milliseconds(100));
  delete state_;
}

std::optional<std::string> EventStreamClient::nextLine(std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    for (;;) {
      auto lineEnd = state_->text.find('\n');
      if (lineEnd == std::string::npos) break;
      std::string line = state_->text.substr(0, lineEnd);
      state_->text.erase(0, lineEnd + 1);
      if (!line.empty()) return line;
    }
    // Checked after the buffered lines, so those received before the close are still delivered.
    if (state_->closed) return std::nullopt;
    auto now = std::chrono::steady_clock::now();
    if (now >= end) return std::nullopt;
    state_->startRead();
    // A context that ran out of work stays stopped, and would return at once without this.
    state_->io.restart();
    state_->io.run_one_for(end - now);
  }
}

std::optional<boost::json::value> EventStreamClient::nextEvent(std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (remaining.count() <= 0) return std::nullopt;
    auto line = nextLine(remaining);
    if (!line) return std::nullopt;
    // Other lines are dropped; each data line must be a complete JSON text, or the parse throws.
    if (line->rfind("data: ", 0) == 0) return boost::json::parse(line->substr(6));
  }
}

// Events with other names are consumed on the way: after waiting for a later event, an earlier one
// can no longer be found.
std::optional<boost::json::value> EventStreamClient::waitFor(const std::string& name,
                                                             std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (remaining.count() <= 0) return std::nullopt;
    auto event = nextEvent(remaining);
    if (!event) return std::nullopt;
    if (event->at("event").as_string() == name) return event;
  }
}

}  // namespace kivano::test
