#include "signin/callback_listener.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/await.h"
#include "platform/http_toolkit.h"
#include "platform/listen.h"
#include "platform/log.h"
#include "platform/loopback_server.h"
#include "platform/settings.h"
#include "signin/credential_parser.h"

namespace kivano {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;
using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;

constexpr auto kHeaderReadTimeout = 10s;
constexpr std::uint32_t kHeaderLimit = 8 * 1024;
constexpr std::size_t kBodyLimit = 65536;
constexpr auto kHandOverPause = 300ms;
constexpr auto kShutdownGrace = 2s;
constexpr std::string_view kDeadlineExceeded = "sign-in deadline exceeded";
constexpr std::string_view kCancelled = "sign-in cancelled";

// ---- the pages ----------------------------------------------------------------------------

// Every page is one document with an inline style sheet and nothing else to load.
constexpr std::string_view kPagePolicy =
    "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

std::string page(const std::string& title, const SignInPages::Page& words) {
  return std::string(
             "<!DOCTYPE html>\n"
             "<html lang=\"tr\"><head><meta charset=\"utf-8\">"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
             "<title>") +
         title +
         "</title><style>"
         "body{margin:0;min-height:100vh;display:flex;align-items:center;"
         "justify-content:center;background:#1a0a3e;color:#FFF0F8;"
         "font-family:\"Segoe UI\",Roboto,sans-serif;text-align:center}"
         ".box{max-width:440px;margin:16px;padding:32px 36px;border-radius:24px;"
         "background:rgba(255,255,255,.12);"
         "box-shadow:inset 0 0 0 1px rgba(255,255,255,.26)}"
         "h2{margin:0 0 10px;font-size:24px}"
         "p{margin:0;font-size:16px;color:rgba(255,240,248,.78)}"
         "</style></head>\n<body><div class=\"box\"><h2>" +
         words.heading + "</h2><p>" + words.text + "</p></div></body></html>\n";
}

// ---- the listener's state -------------------------------------------------------------------

using CredentialsSlot =
    asio::experimental::concurrent_channel<void(boost::system::error_code, SamsungAuth)>;

// Everything below runs on the listener's strand, except the receive on `delivered`.
struct Listener {
  explicit Listener(const asio::strand<asio::any_io_executor>& strand)
      : acceptor(strand), delivered(strand, 1) {}

  tcp::acceptor acceptor;
  CredentialsSlot delivered;  // room for exactly one record; wakes the waiting caller
  std::shared_ptr<SignInDecision> decision;  // the once-only guard in front of it
  SignInPages pages;
};

// Claimed exclusively: on Windows another program could otherwise bind 4794 alongside us and
// read the credentials of the callback.
Result<void> listen(tcp::acceptor& acceptor) {
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), kSignInPort);
  if (auto ec = listenExclusively(acceptor, endpoint)) {
    return Error{"giriş dönüş adresi açılamadı (port " + std::to_string(kSignInPort) +
                 " başka bir uygulamada olabilir): " + ec.message()};
  }
  return {};
}

// Only the first credentials of the listener's life are delivered, and none once the wait has
// ended. The page says signed in while the wait goes on with credentials; the slot never
// blocks.
const SignInPages::Page& handOver(Listener& listener, const SamsungAuth& credentials) {
  switch (listener.decision->take(credentials)) {
    case SignInDecision::Take::taken:
      (void)listener.delivered.try_send(boost::system::error_code{}, credentials);
      return listener.pages.signedIn;
    case SignInDecision::Take::already:
      return listener.pages.signedIn;
    case SignInDecision::Take::tooLate:
      break;
  }
  return listener.pages.stopped;
}

// The account service sends the browser back here by a redirect: a request to this listener's
// own name (the server checks that), without Origin (a navigation), with "null" (after a
// cross-site redirect) or with the account service's origin. Anything else is another site's
// page trying its luck.
bool fromAllowedOrigin(const http::request_header<>& request) {
  auto origin = request.find(http::field::origin);
  if (origin == request.end() || origin->value() == "null") return true;
  std::string account = accountHost();
  if (account.ends_with(":443")) account.resize(account.size() - 4);  // an origin omits it
  return boost::beast::iequals(origin->value(), "https://" + account);
}

// Refused, and the connection closed.
HttpReply refusal(const SignInPages& pages) {
  return HttpReply(plainTextAnswer(http::status::forbidden, pages.refused), true);
}

HttpAnswer answer(const SignInPages& pages, const SignInPages::Page& words) {
  HttpAnswer response{http::status::ok, 11};
  response.set(http::field::content_type, "text/html; charset=utf-8");
  response.set(http::field::cache_control, "no-store");
  response.set("Content-Security-Policy", kPagePolicy);
  response.body() = page(pages.title, words);
  return response;
}

asio::awaitable<HttpReply> answerCallback(Listener& listener, HttpRequest& request) {
  if (!fromAllowedOrigin(request.header())) co_return refusal(listener.pages);

  // The target as it stood in the request line, "&", then the body: one text to search.
  std::string text(request.header().target());
  text += '&';
  text += co_await request.readBody(kBodyLimit);
  auto credentials = parseAuth(text);

  // Take the credentials before the page says so: the tab and the install agree.
  co_return answer(listener.pages,
                   credentials ? handOver(listener, *credentials) : listener.pages.waiting);
}

// Every request, whatever its path or method; an idle kept-alive connection gets the same 10 s
// for its next header. The body is cut at 64 KiB by the handler, not refused.
LoopbackServerSettings listenerSettings(const std::shared_ptr<Listener>& listener) {
  return {
      .port = kSignInPort,
      .foreignHost = [listener] { return refusal(listener->pages); },
      .headerLimit = kHeaderLimit,
      .deadlines = {
          .request = kHeaderReadTimeout, .bodyByRequestDeadline = false, .answer = std::nullopt}};
}

asio::awaitable<void> serve(std::shared_ptr<Listener> listener, LoopbackServer server) {
  auto ec = co_await server.serve();
  // Closed by the shutdown, or broken; then the wait ends at its deadline.
  if (listener->acceptor.is_open()) logLine("sign-in listener stopped: " + ec.message());
}

}  // namespace

SignInDecision::Take SignInDecision::take(const SamsungAuth& credentials) {
  std::lock_guard lock(mu_);
  if (taken_) return Take::already;
  if (closed_) return Take::tooLate;
  taken_ = credentials;
  return Take::taken;
}

bool SignInDecision::close() {
  std::lock_guard lock(mu_);
  if (taken_) return false;
  closed_ = true;
  return true;
}

std::optional<SamsungAuth> SignInDecision::taken() const {
  std::lock_guard lock(mu_);
  return taken_;
}

asio::awaitable<Result<SamsungAuth>> waitForSamsungAuth(
    std::chrono::steady_clock::time_point deadline, SignInPages pages,
    std::shared_ptr<SignInDecision> decision) {
  auto executor = co_await asio::this_coro::executor;
  // Read inline: once the caller cancelled, even co_await of a helper coroutine would throw.
  auto callerCancelled = [state = co_await asio::this_coro::cancellation_state] {
    return state.cancelled() != asio::cancellation_type::none;
  };
  auto strand = asio::make_strand(executor);
  auto listener = std::make_shared<Listener>(strand);
  listener->decision = decision ? std::move(decision) : std::make_shared<SignInDecision>();
  listener->pages = std::move(pages);
  if (auto opened = listen(listener->acceptor); !opened) co_return opened.error();
  LoopbackServer server(
      listener->acceptor, listenerSettings(listener),
      [listener](HttpRequest& request) { return answerCallback(*listener, request); });
  asio::co_spawn(strand, serve(listener, server), asio::detached);

  // Wait for the first credentials, the deadline or the caller's cancellation.
  asio::steady_timer timer(executor, deadline);
  auto first = co_await (listener->delivered.async_receive(kAwait) || timer.async_wait(kAwait));
  Result<SamsungAuth> outcome = Error{std::string(kCancelled)};
  if (first.index() == 0 && !std::get<0>(std::get<0>(first))) {
    outcome = std::get<1>(std::move(std::get<0>(first)));
  } else if (first.index() == 1 && !std::get<0>(std::get<1>(first))) {
    outcome = Error{std::string(kDeadlineExceeded), ErrorCause::timedOut};
  }
  // Ending without credentials unless some were taken meanwhile: those the tab was told about.
  if (!outcome.ok() && !listener->decision->close()) outcome = *listener->decision->taken();

  // Give the browser a moment to receive the answer page before the server goes.
  if (outcome.ok() && !callerCancelled()) {
    timer.expires_after(kHandOverPause);
    co_await timer.async_wait(kAwait);
  }

  // The shutdown stops accepting and frees the port at once, and gives requests still being
  // answered 2 s. It never follows the caller's cancellation: a caller that is gone cannot wait
  // for it, so then it finishes on its own.
  if (callerCancelled()) {
    asio::co_spawn(strand, server.drain(kShutdownGrace), asio::detached);
    co_return outcome;
  }
  co_await asio::co_spawn(
      strand, server.drain(kShutdownGrace),
      asio::bind_cancellation_slot(asio::cancellation_slot(), asio::use_awaitable));
  co_return outcome;
}

}  // namespace kivano
