// The wizard server in this process, with recording commands in place of scan, connect and
// install: what passes the gate, what a command receives, and how events reach the pages.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <boost/asio.hpp>
#include <condition_variable>
#include <iostream>
#include <regex>
#include <thread>

#include "run/app.h"
#include "support/http_client.h"
#include "support/wait_until.h"
#include "wizard/event_stream.h"
#include "wizard/server.h"

namespace kivano::test {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

struct Recorder {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::string, CommandArgs>> calls;

  std::optional<CommandArgs> waitForCall(size_t index, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    if (!changed.wait_for(lock, limit, [&] { return calls.size() > index; })) return std::nullopt;
    return calls[index].second;
  }
  size_t count() {
    std::lock_guard lock(mutex);
    return calls.size();
  }
};

class CommandGate : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<App>(io_.get_executor(), token_, "192.168.1.10");
    acceptor_.open(asio::ip::tcp::v4());
    acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    acceptor_.bind({asio::ip::make_address("127.0.0.1"), kWizardPort});
    acceptor_.listen();
    auto record = [this](std::string path) {
      return [this, path](App&, CommandArgs args) -> asio::awaitable<void> {
        // A slow command must not hold up the 204.
        asio::steady_timer pause(co_await asio::this_coro::executor, 300ms);
        co_await pause.async_wait(asio::use_awaitable);
        std::lock_guard lock(recorder_.mutex);
        recorder_.calls.emplace_back(path, std::move(args));
        recorder_.changed.notify_all();
      };
    };
    std::vector<CommandRoute> routes;
    for (std::string path : {"/api/scan", "/api/connect", "/api/install"})
      routes.push_back({path, record(path)});
    // Commands that throw what is no std::exception, before and after their first wait.
    routes.push_back(
        {"/api/throw-now", [](App&, CommandArgs) -> asio::awaitable<void> { throw 42; }});
    routes.push_back({"/api/throw-later", [](App&, CommandArgs) -> asio::awaitable<void> {
                        asio::steady_timer pause(co_await asio::this_coro::executor, 10ms);
                        co_await pause.async_wait(asio::use_awaitable);
                        throw "a text";
                      }});
    asio::co_spawn(io_, serveWizard(*app_, acceptor_, std::move(routes), limits_), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
  }

  void TearDown() override {
    io_.stop();
    if (thread_.joinable()) thread_.join();
  }

  HttpReply post(const std::string& path, const std::string& body,
                 std::map<std::string, std::string> headers) {
    return httpRequest(
        {.method = "POST", .target = path, .headers = std::move(headers), .body = body});
  }

  ConnectionLimits limits_;
  const std::string token_ = "0123456789abcdef0123456789abcdef";
  // Declared before the I/O context so that tasks still waiting there are destroyed first.
  std::unique_ptr<App> app_;
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_{io_};
  Recorder recorder_;
  std::thread thread_;
};

// A command, and the log that the page saves, answer only the page's token and their own method.
TEST_F(CommandGate, RefusesWithoutTheExactTokenAndMethod) {
  struct Case {
    std::string target;
    std::string method;
    std::map<std::string, std::string> headers;
  } cases[] = {
      {"/api/scan", "POST", {}},
      {"/api/scan", "POST", {{"X-Kivano-Token", ""}}},
      {"/api/scan", "POST", {{"X-Kivano-Token", "0123456789ABCDEF0123456789ABCDEF"}}},
      {"/api/scan", "POST", {{"X-Kivano-Token", token_ + "0"}}},
      {"/api/scan", "POST", {{"X-Kivano-Token", token_.substr(1)}}},
      {"/api/scan", "GET", {{"X-Kivano-Token", token_}}},
      {"/api/scan", "post", {{"X-Kivano-Token", token_}}},
      {"/api/scan", "PUT", {{"X-Kivano-Token", token_}}},
      {"/api/log", "GET", {}},
      {"/api/log", "GET", {{"X-Kivano-Token", token_.substr(1) + "0"}}},
      {"/api/log", "POST", {{"X-Kivano-Token", token_}}},
      {"/api/log", "get", {{"X-Kivano-Token", token_}}},
  };
  for (const auto& c : cases) {
    HttpReply reply =
        httpRequest({.method = c.method, .target = c.target, .headers = c.headers, .body = "{}"});
    EXPECT_EQ(reply.status, 403) << c.target << " " << c.method;
    EXPECT_EQ(reply.body.rfind("Bu istek kabul edilmedi.", 0), 0u);
    EXPECT_EQ(reply.headers["content-type"], "text/plain; charset=utf-8");
    EXPECT_EQ(reply.headers["x-content-type-options"], "nosniff");
  }
  // Every command takes 300 ms from its start: one that a refused request had started would be
  // recorded before this accepted one.
  EXPECT_EQ(post("/api/install", "{}", {{"X-Kivano-Token", token_}}).status, 204);
  ASSERT_TRUE(recorder_.waitForCall(0, 10s));
  std::lock_guard lock(recorder_.mutex);
  EXPECT_EQ(recorder_.calls.size(), 1u);
  EXPECT_EQ(recorder_.calls[0].first, "/api/install");
}

TEST_F(CommandGate, AcceptsAtOnceAndHandsTheBodyAsTexts) {
  HttpReply reply = post("/api/connect", R"({"ip":" 192.168.1.20 ","n":5,"o":{"a":1},"z":null})",
                         {{"x-kivano-token", token_}});
  EXPECT_EQ(reply.status, 204);
  EXPECT_EQ(reply.body, "");
  EXPECT_EQ(recorder_.count(), 0u) << "the 204 waited for the command, which takes 300 ms";
  auto args = recorder_.waitForCall(0, 10s);
  ASSERT_TRUE(args);
  EXPECT_EQ(*args, (CommandArgs{{"ip", " 192.168.1.20 "}, {"n", ""}, {"o", ""}, {"z", ""}}));
}

TEST_F(CommandGate, BadOrOversizedBodiesStillRunTheCommand) {
  struct Case {
    std::string body;
    CommandArgs expected;
  } cases[] = {
      {"not json", {}},
      {"", {}},
      {"[1,2]", {}},
      {R"({"ip":"a"})" + std::string(10000, ' '), {{"ip", "a"}}},  // value ends in time
      {R"({"ip":")" + std::string(5000, 'x') + R"("})", {}},       // cut at 4096 bytes
      {R"({"ip":"a"} {"ip":"b"})", {{"ip", "a"}}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(post("/api/scan", cases[i].body, {{"X-Kivano-Token", token_}}).status, 204);
    auto args = recorder_.waitForCall(i, 10s);
    ASSERT_TRUE(args) << i;
    EXPECT_EQ(*args, cases[i].expected) << i;
  }
}

TEST_F(CommandGate, EveryOpenPageGetsEveryEventAndASlowPageHoldsNobodyUp) {
  EventStreamClient first;
  auto second = std::make_unique<EventStreamClient>();
  ASSERT_EQ(first.nextLine(10s), ": hello");
  ASSERT_EQ(second->nextLine(10s), ": hello");

  // A page that never reads its stream.
  asio::io_context idle;
  asio::ip::tcp::socket stalled(idle);
  stalled.connect({asio::ip::make_address("127.0.0.1"), kWizardPort});
  asio::write(
      stalled,
      asio::buffer(std::string("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:47940\r\n\r\n")));
  ASSERT_TRUE(waitUntil([&] { return app_->attendance().openStreams == 3; }))
      << "the stalled page never registered";

  // Publishing never waits for a page: a blocked one would hold this up for good, and a few
  // milliseconds of work per event would show as seconds.
  auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 10000; ++i)
    app_->emit(events::InstallProgress{.stage = "<push&>", .percent = i});
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);

  auto event = first.nextEvent(10s);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->at("event").as_string(), "installProgress");
  EXPECT_EQ(event->at("payload").at("stage").as_string(), "<push&>");
  auto queued = second->nextEvent(10s);
  ASSERT_TRUE(queued);

  // One page closes; the other keeps receiving once it has read what its queue held.
  second.reset();
  while (first.nextEvent(1s)) {
  }
  app_->emit(events::InstallSuccess{.appId = "KivanoSgTV.KivanoSamsung"});
  EXPECT_TRUE(first.waitFor("installSuccess", 10s));
}

// Whatever a command throws stays inside the server: run() goes on (a throw that escaped it would
// end this test's I/O thread and the test with it) and so does serving.
TEST_F(CommandGate, CommandsThatThrowAnythingLeaveTheServerServing) {
  for (const char* path : {"/api/throw-now", "/api/throw-later", "/api/throw-now"}) {
    EXPECT_EQ(post(path, "{}", {{"X-Kivano-Token", token_}}).status, 204) << path;
  }
  // The throws are over once a command started after them (and taking longer) has ended.
  EXPECT_EQ(post("/api/scan", "{}", {{"X-Kivano-Token", token_}}).status, 204);
  ASSERT_TRUE(recorder_.waitForCall(0, 10s));
  EXPECT_EQ(httpGet("/").status, 200);
  EXPECT_EQ(post("/api/connect", "{}", {{"X-Kivano-Token", token_}}).status, 204);
  EXPECT_TRUE(recorder_.waitForCall(1, 10s));
}

// The head of the response to a request on a raw connection.
std::string responseHead(const std::string& request) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), kWizardPort});
  asio::write(socket, asio::buffer(request));
  std::string head;
  asio::read_until(socket, asio::dynamic_buffer(head), "\r\n\r\n");
  return head.substr(0, head.find("\r\n\r\n") + 2);
}

// No other site may frame the wizard (and trick clicks on its buttons) nor have an answer read as
// another type: every answer says so, and the page may run only its own two inline scripts.
TEST_F(CommandGate, EveryAnswerForbidsFramingAndSniffing) {
  const std::string host = "Host: 127.0.0.1:47940\r\n";
  const std::string token = "X-Kivano-Token: " + token_ + "\r\n";
  const std::string requests[] = {
      "GET / HTTP/1.1\r\n" + host + "\r\n",
      "GET /poster/kivano-mark.svg HTTP/1.1\r\n" + host + "\r\n",
      "GET /KivanoSamsung.wgt HTTP/1.1\r\n" + host + "\r\n",
      "GET / HTTP/1.1\r\nHost: evil.example\r\n\r\n",
      "GET /./ HTTP/1.1\r\n" + host + "\r\n",
      "POST /api/scan HTTP/1.1\r\n" + host + "\r\n",
      "POST /api/scan HTTP/1.1\r\n" + host + token + "Content-Length: 2\r\n\r\n{}",
      "GET /api/events HTTP/1.1\r\n" + host + "\r\n",
      "GET /api/about HTTP/1.1\r\n" + host + "\r\n",
      "HEAD /poster/kivano-mark.svg HTTP/1.1\r\n" + host + "\r\n",
  };
  const std::regex pagePolicy(
      "\r\nContent-Security-Policy: default-src 'none'; script-src 'sha256-[A-Za-z0-9+/=]{44}' "
      "'sha256-[A-Za-z0-9+/=]{44}'; style-src 'unsafe-inline'; img-src 'self'; font-src 'self'; "
      "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'\r\n");
  for (const auto& request : requests) {
    const std::string head = responseHead(request);
    const std::string line = request.substr(0, request.find('\r'));
    EXPECT_NE(head.find("\r\nX-Frame-Options: DENY\r\n"), std::string::npos) << line << "\n"
                                                                             << head;
    EXPECT_NE(head.find("\r\nX-Content-Type-Options: nosniff\r\n"), std::string::npos)
        << line << "\n"
        << head;
    if (line == "GET / HTTP/1.1" && head.starts_with("HTTP/1.1 200")) {
      EXPECT_TRUE(std::regex_search(head, pagePolicy)) << head;
    } else {
      EXPECT_NE(head.find("\r\nContent-Security-Policy: default-src 'none'; "
                          "frame-ancestors 'none'\r\n"),
                std::string::npos)
          << line << "\n"
          << head;
    }
  }
}

// 500 connections that say nothing hold neither the page nor the accept loop up; each is an
// idle connection waiting for its deadline.
TEST_F(CommandGate, IdleConnectionsDoNotKeepThePageAway) {
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < 2048) {
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 2048);
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  asio::io_context io;
  std::vector<asio::ip::tcp::socket> idle;
  for (int i = 0; i < 500; ++i) {
    idle.emplace_back(io).connect({asio::ip::make_address("127.0.0.1"), kWizardPort});
  }
  const auto started = std::chrono::steady_clock::now();
  HttpReply page = httpGet("/");
  const auto took = std::chrono::steady_clock::now() - started;
  std::cout << "page with 500 idle connections open: "
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
  EXPECT_EQ(page.status, 200);
  EXPECT_LT(took, 10s) << "well under the 30 s an idle connection may stay";
}

class ShortDeadlines : public CommandGate {
 protected:
  ShortDeadlines() { limits_ = {.request = 1s, .response = 1s}; }
};

// A connection that sends nothing, half a header, or less body than it announced, or that stays
// idle after an answer, is closed at the deadline; an event stream stays open past it.
TEST_F(ShortDeadlines, SlowAndIdleConnectionsAreClosedAtTheDeadline) {
  const std::string host = "Host: 127.0.0.1:47940\r\n";
  struct Case {
    std::string name;
    std::string sent;
  } cases[] = {
      {"nothing", ""},
      {"half a header", "GET / HTTP/1.1\r\n" + host},
      {"a body cut short", "POST /api/connect HTTP/1.1\r\n" + host + "X-Kivano-Token: " + token_ +
                               "\r\nContent-Length: 100\r\n\r\n{\"ip\":"},
      {"an answer, then nothing", "GET /poster/kivano-mark.svg HTTP/1.1\r\n" + host + "\r\n"},
  };
  EventStreamClient events;
  ASSERT_EQ(events.nextLine(10s), ": hello");
  for (const auto& c : cases) {
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), kWizardPort});
    timeval patience{10, 0};  // a connection left open must end the test's reading
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    const auto started = std::chrono::steady_clock::now();
    asio::write(socket, asio::buffer(c.sent));
    std::string received;
    boost::system::error_code ec;
    asio::read(socket, asio::dynamic_buffer(received), ec);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(ec == asio::error::eof || ec == asio::error::connection_reset)
        << c.name << ": " << ec.message();
    EXPECT_GE(took, 900ms) << c.name;
    EXPECT_LT(took, 5s) << c.name;
    EXPECT_EQ(received.starts_with("HTTP/1.1 200"), c.name == "an answer, then nothing") << c.name;
  }
  app_->emit(events::InstallProgress{.stage = "auth"});
  EXPECT_TRUE(events.waitFor("installProgress", 5s)) << "the event stream outlived the deadline";
}

TEST_F(CommandGate, DataLinesCarryOneEscapedJsonObject) {
  EventStreamClient events;
  ASSERT_EQ(events.nextLine(10s), ": hello");
  ASSERT_EQ(events.nextLine(10s), "retry: 1000");
  app_->emit(events::TvConnected{{.ip = "1.2.3.4", .banner = "<b>&", .duid = "1.0#a"}});
  EXPECT_EQ(
      events.nextLine(10s),
      R"(data: {"event":"tvConnected","payload":{"banner":"\u003cb\u003e\u0026","duid":"1.0#a",)"
      R"("ip":"1.2.3.4","localIp":"","modelName":"","modelYear":"","name":"","ok":true,)"
      R"("platformVersion":"","tooOld":false}})");
}

// An event that is ready at the moment a ping is due must still go out. With a ping every
// millisecond and an event every few microseconds the two meet hundreds of times.
TEST(EventPump, AnEventMeetingAPingIsStillDelivered) {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  asio::ip::tcp::socket page(io);
  page.connect(acceptor.local_endpoint());
  boost::beast::tcp_stream stream(acceptor.accept());
  timeval patience{5, 0};  // a lost event must end the reading, not hang it
  ::setsockopt(page.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);

  EventQueue queue(io, kQueueRoom);
  asio::cancellation_signal stop;
  asio::co_spawn(io, pumpEvents(stream, queue, 1ms),
                 asio::bind_cancellation_slot(stop.slot(), asio::detached));
  std::thread pumping([&] { io.run(); });

  // Publishes numbered events; one that finds the queue full is offered again.
  constexpr int kEvents = 20000;
  std::atomic<bool> stopPublishing = false;
  std::thread publishing([&] {
    for (int i = 0; i < kEvents && !stopPublishing;) {
      if (queue.try_send(boost::system::error_code{},
                         Event{"n", std::make_shared<const Value>(Value(i))})) {
        ++i;
        std::this_thread::sleep_for(20us);
      }
    }
  });

  std::string seen;
  const std::regex number(R"(data: \{"event":"n","payload":(\d+)\})");
  int next = 0, pings = 0;
  bool lost = false;
  char chunk[65536];
  boost::system::error_code ec;
  while (next < kEvents && !ec && !lost) {
    seen.append(chunk, page.read_some(asio::buffer(chunk), ec));
    std::size_t consumed = seen.rfind("\n\n");
    if (consumed == std::string::npos) continue;
    std::string complete = seen.substr(0, consumed + 2);
    seen.erase(0, consumed + 2);
    for (std::sregex_iterator it(complete.begin(), complete.end(), number), end; it != end; ++it) {
      if (std::stoi((*it)[1]) != next) lost = true;
      if (lost) break;
      ++next;
    }
    for (std::size_t at = complete.find(": ping"); at != std::string::npos;
         at = complete.find(": ping", at + 1))
      ++pings;
  }
  stopPublishing = true;
  publishing.join();
  EXPECT_FALSE(lost) << "event " << next << " was taken off the queue and never written";
  EXPECT_EQ(next, kEvents);
  EXPECT_GT(pings, 50);
  asio::post(io, [&] { stop.emit(asio::cancellation_type::terminal); });
  io.stop();
  pumping.join();
}

}  // namespace
}  // namespace kivano::test
