/*
 * Moves request bodies in and answers out over one Beast stream. A body is pulled through a window
 * laid over the tail of a growing string, while the parser keeps the progress between reads. On
 * the way out, an answer gets its version, connection handling, security headers and length before
 * the first byte is sent.
 */
#include "platform/http_toolkit.h"

#include <algorithm>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>
#include <tuple>

#include "platform/await.h"

namespace kivano {
namespace {

namespace http = boost::beast::http;

// The body grows by this much at a time, so a short body never costs the whole limit.
constexpr std::size_t kBodyStep = 8192;

}  // namespace

boost::asio::awaitable<std::string> readBodyUpTo(boost::beast::tcp_stream& stream,
                                                 boost::beast::flat_buffer& buffer,
                                                 HttpRequestParser& parser, std::size_t limit) {
  std::string body;
  auto& window = parser.get().body();
  while (!parser.is_done() && body.size() < limit) {
    const std::size_t used = body.size();
    body.resize(std::min(limit, used + kBodyStep));
    window.data = body.data() + used;
    window.size = body.size() - used;
    auto [ec, n] = co_await http::async_read(stream, buffer, parser, kAwait);
    // Beast shrinks the window's size as it fills it, so what remains is the unused tail: 3000
    // bytes read into a fresh 8192-byte step leave 5192, and the string is cut back to 3000.
    body.resize(body.size() - window.size);
    // need_buffer only says that the window is full, so the loop lays out the next one.
    if (ec && ec != http::error::need_buffer) break;
  }
  // The window pointed into `body`; nothing may write there once it is handed out.
  window.data = nullptr;
  window.size = 0;
  co_return body;
}

HttpAnswer plainTextAnswer(http::status status, std::string_view message) {
  HttpAnswer answer{status, 11};
  answer.set(http::field::content_type, "text/plain; charset=utf-8");
  answer.body() = std::string(message) + "\n";
  return answer;
}

void setSecurityHeaders(http::fields& header) {
  header.set(http::field::x_frame_options, "DENY");
  header.set("X-Content-Type-Options", "nosniff");
  if (header.find("Content-Security-Policy") == header.end()) {
    header.set("Content-Security-Policy", kNothingLoadsPolicy);
  }
}

boost::asio::awaitable<boost::system::error_code> sendAnswer(boost::beast::tcp_stream& stream,
                                                             HttpAnswer& answer, unsigned version,
                                                             bool keepAlive, bool headOnly) {
  // The version goes first because keep_alive depends on it: HTTP/1.1 stays open by default, while
  // HTTP/1.0 has to say so in a Connection field.
  answer.version(version);
  answer.keep_alive(keepAlive);
  setSecurityHeaders(answer);
  // prepare_payload would put a Content-Length on a 204, which HTTP does not allow.
  if (answer.result() != http::status::no_content) answer.prepare_payload();
  boost::system::error_code ec;
  // The length was set from the body before this point, so a HEAD answer still announces the size
  // of the body it leaves out.
  if (headOnly) {
    http::response_serializer<http::string_body> serializer{answer};
    std::tie(ec, std::ignore) = co_await http::async_write_header(stream, serializer, kAwait);
  } else {
    std::tie(ec, std::ignore) = co_await http::async_write(stream, answer, kAwait);
  }
  co_return ec;
}

}  // namespace kivano
