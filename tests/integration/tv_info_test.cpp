// Reading the TV's information service over real TCP and TLS against the fake TV on
// 127.0.0.x:8001 and 8002: the well-behaved sets, the sets that answer only over TLS, the ones
// that refuse this computer, and the hostile answers, each within its attempts' deadlines.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/run_to_end.h"
#include "support/fake_tv.h"
#include "tv/identify.h"
#include "tv/info_service.h"

namespace kivano {
namespace {

using test::FakeInfoService;
using test::FakeTV;
using test::FakeTVOptions;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Hostile = FakeInfoService::Hostile;
using Framing = FakeInfoService::Framing;

// Each attempt has 2 s; CI runs this beside two compiles on two cores, so the bound only rules
// out a hang.
Clock::duration bound(int attempts) {
  return attempts * kInfoAttemptTime + 3s;
}

std::string expectedRequest(const std::string& host, unsigned short port) {
  return "GET /api/v2/ HTTP/1.1\r\nHost: " + host + ":" + std::to_string(port) +
         "\r\nConnection: close\r\n\r\n";
}

// A fake TV with the information service on the fixed ports and nothing on its SDB port.
FakeTVOptions infoTV(const std::string& address, FakeInfoService service) {
  FakeTVOptions options;
  options.address = address;
  options.refuse = true;
  options.info = std::move(service);
  return options;
}

// Every request the fake received is exactly the request line, Host and Connection.
void expectOnlyPlainRequests(const FakeTV& tv, const std::string& what) {
  for (const auto& request : tv.infoRequests()) {
    EXPECT_EQ(request.bytes, expectedRequest(tv.address(), request.port)) << what;
  }
}

struct Timed {
  InfoReading reading;
  Clock::duration took;
};

Timed timed(boost::asio::awaitable<InfoReading> reading) {
  const auto start = Clock::now();
  InfoReading read = runToEnd(std::move(reading));
  return {std::move(read), Clock::now() - start};
}

TEST(TvInfoService, AnswersOfTheFake) {
  const std::string body = test::infoBody();
  const std::string size = std::to_string(body.size());
  struct Case {
    const char* name;
    FakeInfoService service;
    bool info;
    unsigned status;
    std::string summary;  // its beginning
    int httpDials, tlsDials;
    int attempts = 1;
  } cases[] = {
      // Sets that answer. A TLS port is open beside each plain answer and never dialled.
      {"8001 JSON", {.tls = true}, true, 200, "8001 200 (" + size + " bytes)", 1, 0},
      {"8001 chunked",
       {.tls = true, .framing = Framing::chunked},
       true,
       200,
       "8001 200 (" + size + " bytes)",
       1,
       0},
      {"8001 to its close", {.framing = Framing::close}, true, 200, "8001 200 (", 1, 0},
      {"8002 only, 8001 refused",
       {.http = false, .tls = true},
       true,
       200,
       "8001 refused, 8002 200 (" + size + " bytes)",
       0,
       1,
       2},
      {"8002 only, 8001 reset",
       {.tls = true, .resetHttp = true},
       true,
       200,
       "8001 no HTTP answer (",
       1,
       1,
       2},
      {"8002 only, 8001 silent",
       {.tls = true, .silentHttp = true},
       true,
       200,
       "8001 no HTTP answer (timed out), 8002 200 (",
       1,
       1,
       2},
      {"8002 chunked",
       {.http = false, .tls = true, .framing = Framing::chunked},
       true,
       200,
       "8001 refused, 8002 200 (",
       0,
       1,
       2},
      // A body that runs to the end of the connection, closed without close_notify.
      {"8002 to its close",
       {.http = false, .tls = true, .framing = Framing::close},
       true,
       200,
       "8001 refused, 8002 200 (",
       0,
       1,
       2},
      // Refusals of this computer, and answers that are no information.
      {"8001 401", {.tls = true, .status = 401}, false, 401, "8001 401", 1, 0},
      {"8001 404", {.tls = true, .status = 404}, false, 404, "8001 404", 1, 0},
      {"8002 401",
       {.http = false, .tls = true, .status = 401},
       false,
       401,
       "8001 refused, 8002 401",
       0,
       1,
       2},
      {"redirect",
       {.tls = true, .hostile = Hostile::redirect},
       false,
       302,
       "8001 302 (not followed)",
       1,
       0},
      {"html", {.tls = true, .hostile = Hostile::html}, false, 200, "8001 200 (", 1, 0},
      {"not JSON", {.hostile = Hostile::notJson}, false, 200, "8001 200 (", 1, 0},
      {"endless",
       {.tls = true, .hostile = Hostile::endless},
       false,
       200,
       "8001 200 body over 64 KiB",
       1,
       0},
      {"endless chunks",
       {.framing = Framing::chunked, .hostile = Hostile::endless},
       false,
       200,
       "8001 200 body over 64 KiB",
       1,
       0},
      {"huge",
       {.tls = true, .hostile = Hostile::huge},
       false,
       200,
       "8001 200 body over 64 KiB",
       1,
       0},
      {"8002 endless",
       {.http = false, .tls = true, .hostile = Hostile::endless},
       false,
       200,
       "8001 refused, 8002 200 body over 64 KiB",
       0,
       1,
       2},
      // No status line within the attempt: 8002 is asked, and refuses.
      {"trickle",
       {.hostile = Hostile::trickle},
       false,
       0,
       "8001 no HTTP answer (timed out), 8002 refused",
       1,
       0,
       1},
      {"8002 trickle",
       {.http = false, .tls = true, .hostile = Hostile::trickle},
       false,
       0,
       "8001 refused, 8002 no HTTP answer (timed out)",
       0,
       1,
       2},
      {"nothing listens", {.http = false}, false, 0, "8001 refused, 8002 refused", 0, 0, 2},
  };
  int n = 0;
  for (auto& c : cases) {
    const std::string address = "127.0.0." + std::to_string(10 + n++);
    FakeTV tv(infoTV(address, c.service));
    const auto [reading, took] = timed(readTvInfo(address));

    EXPECT_EQ(reading.info.has_value(), c.info) << c.name << ": " << reading.summary;
    EXPECT_EQ(reading.status, c.status) << c.name << ": " << reading.summary;
    EXPECT_TRUE(reading.summary.starts_with(c.summary)) << c.name << ": " << reading.summary;
    EXPECT_EQ(reading.denied(), c.status == 401 || c.status == 404) << c.name;
    if (reading.info) {
      EXPECT_EQ(reading.info->name, "Salon TV") << c.name;
    }
    // Never a second dial of a port, and a port that answered HTTP keeps 8002 out of it.
    EXPECT_EQ(tv.infoHttpConnections(), c.httpDials) << c.name;
    EXPECT_EQ(tv.infoTlsConnections(), c.tlsDials) << c.name;
    expectOnlyPlainRequests(tv, c.name);
    EXPECT_LT(took, bound(c.attempts)) << c.name;
  }
}

TEST(TvInfoService, TheAnswerIsReadAsTheTVGaveIt) {
  FakeTV tv(infoTV("127.0.0.40",
                   {.body = test::infoBody("<b>Yatak\u202E odası</b>", "QE65Q80T", "20_KANTSU2E",
                                           std::nullopt, std::nullopt, "standby")}));
  const InfoReading reading = runToEnd(readTvInfo("127.0.0.40"));
  ASSERT_TRUE(reading.info) << reading.summary;
  EXPECT_EQ(reading.info->name, "<b>Yatak odası</b>");
  EXPECT_EQ(reading.info->modelName, "QE65Q80T");
  EXPECT_EQ(reading.info->modelYear, 2020);
  EXPECT_EQ(reading.info->developerMode, DeveloperMode::unknown);
  EXPECT_EQ(reading.info->developerIP, "");
  EXPECT_EQ(reading.info->powerState, "standby");
  EXPECT_TRUE(reading.info->samsungTV);
}

// The caller's own dial of 8001 is used as it is, its 2 s count from when it was made, and 8002
// is asked after a dial that got no connection only while the address answered elsewhere.
TEST(TvInfoService, AfterTheCallersDial) {
  const std::string address = "127.0.0.41";
  auto dial = [&] { return dialPort(address, kInfoPort, kInfoAttemptTime); };
  const Error timedOut{"The socket was closed due to a timeout", ErrorCause::noAnswer};

  {
    FakeTV tv(infoTV(address, {.tls = true}));
    const InfoReading reading = runToEnd([&]() -> boost::asio::awaitable<InfoReading> {
      const auto dialedAt = Clock::now();
      auto first = co_await dial();
      co_return co_await readTvInfo(address, std::move(first), dialedAt, false);
    }());
    EXPECT_TRUE(reading.info) << reading.summary;
    EXPECT_EQ(tv.infoHttpConnections(), 1);  // the caller's, not one of its own
    EXPECT_EQ(tv.infoTlsConnections(), 0);
    expectOnlyPlainRequests(tv, "connected");
  }
  {
    FakeTV tv(infoTV(address, {.http = false, .tls = true}));
    const InfoReading reading = runToEnd([&]() -> boost::asio::awaitable<InfoReading> {
      const auto dialedAt = Clock::now();
      auto first = co_await dial();
      co_return co_await readTvInfo(address, std::move(first), dialedAt, false);
    }());
    EXPECT_TRUE(reading.info) << reading.summary;  // refused: 8002 even when nothing else answered
    EXPECT_TRUE(reading.summary.starts_with("8001 refused, 8002 200 (")) << reading.summary;
  }
  // The caller's dial that failed: no answer in time counts only while the address is alive; a
  // connection the set reset as it opened did connect.
  struct DialCase {
    Error error;
    bool alive, asksTls;
    std::string summary;
  } dials[] = {
      {timedOut, true, true, "8001 no answer to the dial, 8002 200 ("},
      {timedOut, false, false, "8001 no answer to the dial"},
      {{"Connection reset by peer", ErrorCause::closed},
       false,
       true,
       "8001 no HTTP answer (Connection reset by peer), 8002 200 ("},
      {{"No route to host", ErrorCause::noAnswer}, true, true, "8001 no answer to the dial, 8002 "},
  };
  for (const auto& d : dials) {
    FakeTV tv(infoTV(address, {.http = false, .tls = true}));
    const auto [reading, took] = timed(
        readTvInfo(address, Result<boost::beast::tcp_stream>(d.error), Clock::now(), d.alive));
    EXPECT_EQ(reading.info.has_value(), d.asksTls) << reading.summary;
    EXPECT_EQ(tv.infoTlsConnections(), d.asksTls ? 1 : 0) << reading.summary;
    EXPECT_TRUE(reading.summary.starts_with(d.summary)) << reading.summary;
    if (!d.asksTls) {
      EXPECT_EQ(reading.summary, d.summary);
    }
    EXPECT_LT(took, bound(1));
  }
  {
    // A silent 8001 dialled 2 s ago has no time left: the reading goes on to 8002 at once
    // instead of waiting 2 s more.
    FakeTV tv(infoTV(address, {.silentHttp = true}));
    const auto [reading, took] = timed([&]() -> boost::asio::awaitable<InfoReading> {
      auto first = co_await dial();
      co_return co_await readTvInfo(address, std::move(first), Clock::now() - kInfoAttemptTime,
                                    true);
    }());
    EXPECT_EQ(reading.summary, "8001 no HTTP answer (timed out), 8002 refused");
    EXPECT_LT(took, 1500ms);
  }
}

TEST(TvInfoService, AnIPv6AddressIsBracketedInHost) {
  FakeTVOptions options = infoTV("::1", {});
  std::optional<FakeTV> tv;
  try {
    tv.emplace(options);
  } catch (const std::exception& e) {
    GTEST_SKIP() << "no IPv6 loopback: " << e.what();
  }
  const InfoReading reading = runToEnd(readTvInfo("::1"));
  EXPECT_TRUE(reading.info) << reading.summary;
  ASSERT_EQ(tv->infoRequests().size(), 1u);
  EXPECT_EQ(tv->infoRequests()[0].bytes, expectedRequest("[::1]", kInfoPort));
}

// Whatever the caller dialled, an address that would break the request's header is never sent.
TEST(TvInfoService, AnAddressThatCannotStandInHostIsNeverSent) {
  FakeTV tv(infoTV("127.0.0.42", {}));
  const InfoReading reading = runToEnd([&]() -> boost::asio::awaitable<InfoReading> {
    const auto dialedAt = Clock::now();
    auto first = co_await dialPort("127.0.0.42", kInfoPort, kInfoAttemptTime);
    co_return co_await readTvInfo("127.0.0.42\r\nX-Evil: 1", std::move(first), dialedAt, true);
  }());
  EXPECT_FALSE(reading.info);
  EXPECT_EQ(reading.status, 0u);
  EXPECT_TRUE(tv.infoRequests().empty());
}

}  // namespace
}  // namespace kivano
