// The server under both of ours, with a handler of the test's own on a port of the system's
// choosing: how it stops, and how much of a request header it reads. What the two servers answer
// is in their own tests.
#include "platform/loopback_server.h"

#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/status.hpp>
#include <chrono>
#include <optional>
#include <string>

#include "platform/await.h"
#include "platform/http_toolkit.h"

namespace kivano {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What a client has received, and when the server ended its connection.
struct Received {
  std::string text;
  std::optional<Clock::time_point> endedAt;
};

class LoopbackServerTest : public testing::Test {
 protected:
  // "/slow" is answered once `release` is cancelled; "/upload" once its body has been read.
  LoopbackServer start(std::uint32_t headerLimit = 8 * 1024) {
    LoopbackServerSettings settings{
        .port = endpoint_.port(),
        .foreignHost = [] { return HttpReply(plainTextAnswer(http::status::forbidden, "no")); },
        .headerLimit = headerLimit,
        .deadlines = {.request = 30s, .bodyByRequestDeadline = false, .answer = std::nullopt}};
    LoopbackServer server(acceptor_, std::move(settings),
                          [this](HttpRequest& request) { return handle(request); });
    asio::co_spawn(io_, server.serve(), asio::detached);
    return server;
  }

  std::string request(std::string_view line, std::string_view more = "") const {
    return std::string(line) + "\r\nHost: 127.0.0.1:" + std::to_string(endpoint_.port()) + "\r\n" +
           std::string(more) + "\r\n";
  }

  // Connects, sends `text` and reads into `into` until the server ends the connection.
  void connect(std::string text, Received& into) {
    asio::co_spawn(
        io_,
        [this, text = std::move(text), &into]() -> asio::awaitable<void> {
          boost::beast::tcp_stream client(io_);
          client.expires_after(20s);  // a connection the server never ends fails the test
          co_await client.async_connect(endpoint_, kAwait);
          co_await asio::async_write(client, asio::buffer(text), kAwait);
          for (;;) {
            char chunk[4096];
            auto [ec, n] = co_await client.async_read_some(asio::buffer(chunk), kAwait);
            into.text.append(chunk, n);
            if (ec) break;
          }
          into.endedAt = Clock::now();
        },
        asio::detached);
  }

  // Runs the I/O context while `condition` waits; false when it did not come in 10 s.
  bool runUntil(const std::function<bool()>& condition) {
    const auto limit = Clock::now() + 10s;
    while (!condition() && Clock::now() < limit) io_.run_one_for(10ms);
    return condition();
  }

  void drain(LoopbackServer server, Clock::duration grace) {
    drainStarted_ = Clock::now();
    asio::co_spawn(io_, server.drain(grace),
                   [this](const std::exception_ptr&) { drainEnded_ = Clock::now(); });
  }

  bool refusesNewConnections() {
    tcp::socket socket(io_);
    boost::system::error_code ec;
    socket.connect(endpoint_, ec);
    return ec == asio::error::connection_refused;
  }

  asio::io_context io_;
  tcp::acceptor acceptor_{io_, {asio::ip::make_address_v4("127.0.0.1"), 0}};
  const tcp::endpoint endpoint_ = acceptor_.local_endpoint();  // also once the acceptor is closed
  asio::steady_timer release_{io_, Clock::time_point::max()};
  int handling_ = 0;  // requests that reached the handler
  Clock::time_point drainStarted_;
  std::optional<Clock::time_point> drainEnded_;

 private:
  asio::awaitable<HttpReply> handle(HttpRequest& request) {
    ++handling_;
    const std::string target(request.header().target());
    if (target == "/slow") co_await release_.async_wait(kAwait);
    if (target == "/upload") co_await request.readBody(1000);
    co_return HttpReply(plainTextAnswer(http::status::ok, target));
  }
};

// The port is free at once and an idle kept-alive connection ends at once; an answer being made
// still goes out, closing its connection, and the drain ends with it, long before its grace.
TEST_F(LoopbackServerTest, DrainLetsAnswersInHandGoOutAndEndsIdleConnectionsAtOnce) {
  LoopbackServer server = start();
  Received idle, slow;
  connect(request("GET /fast HTTP/1.1"), idle);
  connect(request("GET /slow HTTP/1.1"), slow);
  ASSERT_TRUE(runUntil([&] { return idle.text.ends_with("\r\n\r\n/fast\n") && handling_ == 2; }));
  EXPECT_EQ(idle.text.find("Connection: close"), std::string::npos) << "kept alive";

  drain(server, 30s);
  ASSERT_TRUE(runUntil([&] { return idle.endedAt.has_value(); }));
  EXPECT_FALSE(slow.endedAt.has_value());
  EXPECT_TRUE(refusesNewConnections());

  release_.cancel();
  ASSERT_TRUE(runUntil([&] { return slow.endedAt && drainEnded_; }));
  EXPECT_EQ(slow.text.find("HTTP/1.1 200 OK\r\n"), 0u) << slow.text;
  EXPECT_NE(slow.text.find("\r\nConnection: close\r\n"), std::string::npos) << slow.text;
  EXPECT_TRUE(slow.text.ends_with("\r\n\r\n/slow\n")) << slow.text;
  EXPECT_LT(*drainEnded_ - drainStarted_, 15s) << "the drain waited for its grace";
}

// A request still in hand when the grace is over (here a body that never comes) has its
// connection closed without an answer, and the drain ends then.
TEST_F(LoopbackServerTest, DrainClosesWhatIsStillBusyWhenItsGraceIsOver) {
  LoopbackServer server = start();
  Received upload;
  connect(request("POST /upload HTTP/1.1", "Content-Length: 100\r\n") + "only ten..", upload);
  ASSERT_TRUE(runUntil([&] { return handling_ == 1; }));

  drain(server, 500ms);
  ASSERT_TRUE(runUntil([&] { return upload.endedAt && drainEnded_; }));
  EXPECT_EQ(upload.text, "");
  EXPECT_GE(*upload.endedAt - drainStarted_, 490ms);
  EXPECT_GE(*drainEnded_ - drainStarted_, 490ms);
}

// A header beyond the limit is never handed on: the connection ends without an answer.
TEST_F(LoopbackServerTest, ReadsAHeaderOnlyUpToItsLimit) {
  constexpr std::uint32_t kLimit = 4096;
  start(kLimit);
  struct Case {
    std::size_t padding;
    std::string statusLine;  // empty: no answer at all
  } cases[] = {{kLimit - 200, "HTTP/1.1 200 OK"}, {kLimit, ""}, {std::size_t{10} * kLimit, ""}};
  for (const auto& c : cases) {
    Received reply;
    connect(request("GET /padded HTTP/1.1",
                    "X-Padding: " + std::string(c.padding, 'p') + "\r\nConnection: close\r\n"),
            reply);
    ASSERT_TRUE(runUntil([&] { return reply.endedAt.has_value(); })) << c.padding;
    EXPECT_EQ(reply.text.substr(0, reply.text.find("\r\n")), c.statusLine) << c.padding;
  }
  EXPECT_EQ(handling_, 1);
}

}  // namespace
}  // namespace kivano
