// Per-run identity, the abandonment rule on a clock the test controls, and the log line form.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <regex>

#include "platform/log.h"
#include "platform/net_address.h"
#include "run/app.h"
#include "wizard/event_stream.h"

namespace kivano {
namespace {

using namespace std::chrono_literals;

// regex_match has to cover the whole string, so a token of 31 or 33 digits, or one with an
// uppercase letter, fails.
TEST(StartUp, TokensAreFreshLowercaseHex) {
  std::string a = randomToken(), b = randomToken();
  EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{32}"))) << a;
  EXPECT_NE(a, b);
}

TEST(StartUp, PrivateRanges) {
  struct Case {
    const char* address;
    bool isPrivate;
  } cases[] = {
      {"10.0.0.1", true},       {"10.255.255.255", true}, {"172.16.0.1", true},
      {"172.31.255.255", true}, {"172.15.0.1", false},    {"172.32.0.1", false},
      {"192.168.1.10", true},   {"192.169.1.1", false},   {"169.254.1.1", false},
      {"127.0.0.1", false},     {"8.8.8.8", false},
  };
  for (const auto& c : cases) {
    auto address = boost::asio::ip::make_address_v4(c.address).to_uint();
    EXPECT_EQ(isPrivateIPv4(address), c.isPrivate) << c.address;
  }
}

TEST(StartUp, AbandonedOnlyWhenNoPageNoInstallAndMoreThan180Seconds) {
  boost::asio::io_context io;
  App app(io.get_executor(), randomToken(), "");
  // Times are counted from the app's own last sighting and passed in, so the test never sleeps.
  const auto start = app.attendance().lastSeen;
  // The limit itself still counts as attended: 180 s is kept, 180.001 s is abandoned.
  EXPECT_FALSE(isAbandoned(app, start + 180s));
  EXPECT_TRUE(isAbandoned(app, start + 180s + 1ms));

  // A running install alone keeps the app alive, even an hour after the last sighting.
  ASSERT_TRUE(app.tryStartInstall());
  EXPECT_FALSE(isAbandoned(app, start + 1h));
  app.endInstall();
  // With the install ended, the subscribed stream is the only thing that holds the app.
  app.subscribe(std::make_shared<EventQueue>(io.get_executor(), kQueueRoom));
  EXPECT_FALSE(isAbandoned(app, start + 1h));
}

// The watcher ends its own task, not the process: the wizard then waits for work on the CPU pool
// (a key being made) before it leaves.
TEST(StartUp, TheWatcherReturnsOnceThePageIsGone) {
  boost::asio::io_context io;
  App app(io.get_executor(), randomToken(), "");
  // The page's stream ended 181 s ago.
  const auto stream = std::make_shared<EventQueue>(io.get_executor(), kQueueRoom);
  app.subscribe(stream);
  app.unsubscribe(stream, std::chrono::steady_clock::now() - 181s);
  bool returned = false;
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        co_await waitUntilAbandoned(app, 20ms);
        returned = true;
      },
      boost::asio::detached);
  // The capture starts before io runs, because the coroutine writes its line only inside run_for.
  testing::internal::CaptureStderr();
  // run_for returns early once no work is left; the 5 s only keep a stuck watcher from hanging the
  // test.
  io.run_for(5s);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(returned);
  EXPECT_NE(log.find("wizard closed, exiting\n"), std::string::npos) << log;
}

TEST(StartUp, LogLinesCarryDateAndTime) {
  testing::internal::CaptureStderr();
  logLine("hello world");
  std::string line = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d hello world\n)")))
      << line;
}

}  // namespace
}  // namespace kivano
