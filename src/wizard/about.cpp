#include "wizard/about.h"

#include <boost/asio/this_coro.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/json.hpp>
#include <string>

#include "platform/await.h"

namespace kivano {
namespace {

namespace http = boost::beast::http;

// Enough for our answer; a stranger's larger page is not read to its end.
constexpr std::size_t kAboutAnswerLimit = 4096;

bool namesOurProduct(std::string_view body) {
  boost::system::error_code ec;
  const boost::json::value value = boost::json::parse(body, ec);
  if (ec || !value.is_object()) return false;
  const auto* name = value.as_object().if_contains("name");
  return name && name->is_string() && name->as_string() == kProductName;
}

}  // namespace

std::string aboutBody() {
  return boost::json::serialize(boost::json::object{{"name", kProductName}});
}

boost::asio::awaitable<bool> answersAsOurWizard(boost::asio::ip::tcp::endpoint endpoint,
                                                std::chrono::steady_clock::duration timeout) {
  boost::beast::tcp_stream stream(co_await boost::asio::this_coro::executor);
  stream.expires_after(timeout);  // one deadline for the dial, the request and the answer
  auto [connectError] = co_await stream.async_connect(endpoint, kAwait);
  if (connectError) co_return false;

  http::request<http::empty_body> request{http::verb::get, kAboutPath, 11};
  request.set(http::field::host,
              endpoint.address().to_string() + ":" + std::to_string(endpoint.port()));
  request.keep_alive(false);
  auto [writeError, written] = co_await http::async_write(stream, request, kAwait);
  if (writeError) co_return false;

  boost::beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.header_limit(kAboutAnswerLimit);
  parser.body_limit(kAboutAnswerLimit);
  auto [readError, read] = co_await http::async_read(stream, buffer, parser, kAwait);
  if (readError) co_return false;
  if (parser.get().result() != http::status::ok) co_return false;
  co_return namesOurProduct(parser.get().body());
}

}  // namespace kivano
