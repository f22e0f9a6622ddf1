// The sign-in callback listener on 127.0.0.1:4794, driven in-process by a plain HTTP client.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include "signin/callback_listener.h"
#include "support/wait_until.h"
#include "words/sign_in_pages.h"

namespace kivano {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const tcp::endpoint kListener(asio::ip::make_address_v4("127.0.0.1"), kSignInPort);

// A client connection to the listener; retries while the listener is still starting.
struct Client {
  Client() {
    boost::system::error_code ec;
    const bool connected = test::waitUntil([&] {
      socket.close(ec);
      socket.connect(kListener, ec);
      return !ec;
    });
    if (!connected) throw boost::system::system_error(ec);
  }

  http::response<http::string_body> send(
      http::verb method, std::string target, std::string body = {},
      const std::vector<std::pair<std::string, std::string>>& headers = {
          {"Host", "localhost:4794"}}) {
    http::request<http::string_body> request{method, target, 11};
    for (const auto& [name, value] : headers) request.set(name, value);
    if (!body.empty()) {
      request.set(http::field::content_type, "application/x-www-form-urlencoded");
      request.body() = std::move(body);
      request.prepare_payload();
    }
    http::write(socket, request);
    http::response_parser<http::string_body> response;
    response.skip(method == http::verb::head);  // a HEAD answer announces a body it does not send
    http::read(socket, buffer, response);
    return response.release();
  }

  asio::io_context context;
  tcp::socket socket{context};
  boost::beast::flat_buffer buffer;
};

http::response<http::string_body> once(http::verb method, std::string target,
                                       std::string body = {}) {
  return Client().send(method, std::move(target), std::move(body));
}

bool isAnswerPage(const http::response<http::string_body>& r) {
  return r.result() == http::status::ok &&
         r.body().find("<h2>Samsung hesabınız doğrulandı</h2>") != std::string::npos;
}
bool isWaitingPage(const http::response<http::string_body>& r) {
  return r.result() == http::status::ok &&
         r.body().find("<h2>Samsung girişi bekleniyor</h2>") != std::string::npos;
}

// Runs waitForSamsungAuth with the program's pages on an I/O thread of its own.
class SignInListener : public testing::Test {
 protected:
  std::future<Result<SamsungAuth>> start(Clock::duration wait = 30s,
                                         asio::cancellation_slot slot = {}) {
    auto outcome = std::make_shared<std::promise<Result<SamsungAuth>>>();
    auto result = outcome->get_future();
    auto deadline = Clock::now() + wait;
    asio::co_spawn(
        io,
        [outcome, deadline]() -> asio::awaitable<void> {
          outcome->set_value(co_await waitForSamsungAuth(deadline, signInPages()));
        },
        asio::bind_cancellation_slot(slot, asio::detached));
    thread = std::thread([this] { io.run(); });
    return result;
  }
  void TearDown() override {
    if (thread.joinable()) thread.join();
  }

  asio::io_context io;
  std::thread thread;
};

TEST_F(SignInListener, GetQueryDeliversOnlyTheFirstCredentials) {
  auto result = start();
  Client idle;  // a kept-alive browser connection must not hold the shutdown up
  auto icon = idle.send(http::verb::get, "/favicon.ico");
  EXPECT_TRUE(isWaitingPage(icon));
  EXPECT_EQ(icon[http::field::content_type], "text/html; charset=utf-8");
  EXPECT_EQ(icon[http::field::cache_control], "no-store");

  EXPECT_TRUE(isAnswerPage(once(
      http::verb::get, "/signin/callback?access_token=tok1&userId=u1&inputEmailID=a%40b.com")));
  auto signedIn = Clock::now();
  EXPECT_TRUE(isAnswerPage(once(http::verb::get, "/signin/callback?access_token=tok2&userId=u2")));

  // 300 ms for the page to reach the browser; an idle connection that held the shutdown up
  // would add its 2 s of grace.
  auto auth = result.get();
  EXPECT_LT(Clock::now() - signedIn, 2s);
  ASSERT_TRUE(auth.ok()) << auth.error().message;
  EXPECT_EQ(auth->AccessToken, "tok1");
  EXPECT_EQ(auth->UserID, "u1");
  EXPECT_EQ(auth->Email, "a@b.com");
}

TEST_F(SignInListener, PostBodyCutAtTheLimit) {
  auto result = start();
  EXPECT_TRUE(isWaitingPage(once(http::verb::post, "/anything", "state=1&code=2")));
  // Pairs beyond the first 65,536 body bytes are never seen.
  std::string body = "access_token=t9&userId=u9&pad=" + std::string(70000, 'x');
  body += "&inputEmailID=late%40x.com";
  EXPECT_TRUE(isAnswerPage(once(http::verb::post, "/signin/callback", body)));

  auto auth = result.get();
  ASSERT_TRUE(auth.ok()) << auth.error().message;
  EXPECT_EQ(auth->AccessToken, "t9");
  EXPECT_EQ(auth->UserID, "u9");
  EXPECT_EQ(auth->Email, "");
}

TEST_F(SignInListener, DeadlineEndsTheWaitAndFreesThePort) {
  auto result = start(1s);  // room for the request below to come first on a loaded machine
  EXPECT_TRUE(isWaitingPage(once(http::verb::get, "/signin/callback?error=denied")));
  auto auth = result.get();
  ASSERT_FALSE(auth.ok());
  EXPECT_EQ(auth.error().cause, ErrorCause::timedOut) << auth.error().message;

  asio::io_context context;
  tcp::acceptor again(context);
  again.open(tcp::v4());
  again.set_option(tcp::acceptor::reuse_address(true));
  boost::system::error_code ec;
  again.bind(kListener, ec);
  EXPECT_FALSE(ec) << ec.message();
}

TEST_F(SignInListener, CancelledByTheCaller) {
  asio::cancellation_signal cancel;
  auto result = start(30s, cancel.slot());
  once(http::verb::get, "/");  // the listener is up
  asio::post(io, [&] { cancel.emit(asio::cancellation_type::terminal); });
  auto auth = result.get();
  ASSERT_FALSE(auth.ok());
  EXPECT_NE(auth.error().cause, ErrorCause::timedOut);
  EXPECT_EQ(auth.error().message, "sign-in cancelled");
}

// Another site's page cannot hand the listener credentials of its choosing (a sign-in into the
// attacker's account) or read its pages: only requests to the listener's own name, and from the
// account service, a navigation or a redirect, are answered.
TEST_F(SignInListener, AnswersOnlyItsOwnNameAndTheAccountServicesRedirect) {
  ::setenv("KIVANO_ACCOUNT_HOST", "account.example.invalid", 1);
  using Headers = std::vector<std::pair<std::string, std::string>>;
  const std::string credentials = "/signin/callback?access_token=evil&userId=attacker";
  const Headers refused[] = {
      {},
      {{"Host", "evil.example:4794"}},
      {{"Host", "localhost"}},
      {{"Host", "127.0.0.1:4795"}},
      {{"Host", "localhost:4794"}, {"Origin", "https://evil.example"}},
      {{"Host", "localhost:4794"}, {"Origin", "http://account.example.invalid"}},
      {{"Host", "127.0.0.1:4794"}, {"Origin", "https://account.example.invalid.evil.example"}},
  };
  auto result = start();
  for (const auto& headers : refused) {
    auto answer = Client().send(http::verb::get, credentials, {}, headers);
    EXPECT_EQ(answer.result(), http::status::forbidden)
        << (headers.empty() ? "" : headers[0].second);
    EXPECT_EQ(answer.body(),
              "Bu istek kabul edilmedi: bu adres yalnızca Samsung girişinden dönüş içindir.\n");
  }
  EXPECT_EQ(result.wait_for(300ms), std::future_status::timeout) << "nothing was delivered";

  const Headers allowed[] = {
      {{"Host", "LOCALHOST:4794"}, {"Origin", "null"}},
      {{"Host", "127.0.0.1:4794"}, {"Origin", "https://Account.Example.Invalid"}},
  };
  for (const auto& headers : allowed) {
    EXPECT_TRUE(isWaitingPage(Client().send(http::verb::post, "/", "state=1", headers)));
  }
  EXPECT_TRUE(
      isAnswerPage(Client().send(http::verb::get, "/signin/callback?access_token=t&userId=u", {},
                                 {{"Host", "127.0.0.1:4794"}})));
  auto auth = result.get();
  ASSERT_TRUE(auth.ok()) << auth.error().message;
  EXPECT_EQ(auth->AccessToken, "t");
}

// No other site may lay the listener's pages under its own and trick clicks, nor have an answer
// read as another type: every answer carries the wizard's security headers. The pages may use
// their inline style sheet and nothing else.
TEST_F(SignInListener, EveryAnswerForbidsFramingAndSniffing) {
  const std::string pagePolicy =
      "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'; "
      "frame-ancestors 'none'";
  const std::string nothingLoads = "default-src 'none'; frame-ancestors 'none'";
  struct Case {
    http::verb method;
    std::string target, host;
    http::status status;
    std::string policy;
  } cases[] = {
      {http::verb::get, "/favicon.ico", "localhost:4794", http::status::ok, pagePolicy},
      {http::verb::head, "/", "127.0.0.1:4794", http::status::ok, pagePolicy},
      {http::verb::get, "/", "evil.example:4794", http::status::forbidden, nothingLoads},
      {http::verb::head, "/", "evil.example:4794", http::status::forbidden, nothingLoads},
      {http::verb::get, "/signin/callback?access_token=t&userId=u", "localhost:4794",
       http::status::ok, pagePolicy},
  };
  auto result = start();
  for (const auto& c : cases) {
    auto answer = Client().send(c.method, c.target, {}, {{"Host", c.host}});
    const std::string label =
        std::string(http::to_string(c.method)) + " " + c.target + " " + c.host;
    EXPECT_EQ(answer.result(), c.status) << label;
    EXPECT_EQ(answer[http::field::x_frame_options], "DENY") << label;
    EXPECT_EQ(answer["X-Content-Type-Options"], "nosniff") << label;
    EXPECT_EQ(answer["Content-Security-Policy"], c.policy) << label;
    if (c.method == http::verb::head) {
      EXPECT_EQ(answer.body(), "") << label;
    }
  }
  EXPECT_TRUE(result.get().ok());
}

TEST_F(SignInListener, PortAlreadyTaken) {
  asio::io_context context;
  tcp::acceptor holder(context, kListener);  // listening, so no one else may bind
  auto auth = start().get();
  ASSERT_FALSE(auth.ok());
  EXPECT_EQ(auth.error().message,
            "giriş dönüş adresi açılamadı (port 4794 başka bir uygulamada olabilir): "
            "Address already in use");
}

}  // namespace
}  // namespace kivano
