/*
 * Both ends of the check by which a second start recognises a wizard that is already running.
 * aboutBody gives the text a running wizard serves, and answersAsOurWizard fetches that path from
 * an endpoint and accepts it only when namesOurProduct finds the same name in the body. Both sides
 * use kProductName, so they agree as long as that constant does.
 */
#include "wizard/about.h"

#include <boost/beast/http/field.hpp>
#include <boost/beast/http/verb.hpp>
#include <boost/json.hpp>
#include <string>

#include "platform/http_client.h"

namespace kivano {
namespace {

namespace http = boost::beast::http;

// Enough for our answer; a stranger's larger page is not read to its end.
constexpr std::size_t kAboutAnswerLimit = 4096;

// Parsing through an error code makes a body that is not JSON a plain false instead of an
// exception. The name must match exactly, and other members of the object are ignored.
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
  // One deadline for the dial, the request and the answer.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const std::string address = endpoint.address().to_string();
  const std::string port = std::to_string(endpoint.port());
  HttpCall call{.request = {http::verb::get, kAboutPath, 11},
                .headerLimit = kAboutAnswerLimit,
                .bodyLimit = kAboutAnswerLimit,
                .wantsBody = [](unsigned status) { return status == 200; }};
  call.request.set(http::field::host, address + ":" + port);
  call.request.keep_alive(false);
  auto answer = co_await fetchHttp(address, port, call, deadline);
  // The body is parsed last, once a complete 200 answer is known to exist.
  co_return answer && answer->complete() && answer->status == 200 && namesOurProduct(answer->body);
}

}  // namespace kivano
