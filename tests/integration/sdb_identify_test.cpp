// Identifying a TV over real TCP against the fake TV on 127.0.0.2:26101.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/detached.hpp>
#include <fstream>
#include <sstream>

#include "platform/run_to_end.h"
#include "support/fake_tv.h"
#include "tv/identify.h"
#include "tv/installer.h"

namespace kivano {
namespace {

using test::FakeTV;
using test::FakeTVOptions;
using namespace std::chrono_literals;

Identification connect(const std::string& address) {
  return runToEnd(connectAndReadDUID(address));
}

Identification probe(const std::string& address) {
  return runToEnd(probeTV(address, 2s));
}

TEST(Identify, ConnectAndProbeReadBannerAndDuid) {
  for (auto identify : {connect, probe}) {
    FakeTV tv;
    const Identification found = identify("127.0.0.2");
    ASSERT_TRUE(found.tv) << found.tv.error().message;
    EXPECT_EQ(found.tv->IP, "127.0.0.2");
    EXPECT_EQ(found.tv->Banner, "Samsung QE55Q80T");
    EXPECT_EQ(found.tv->DUID, "1.0#AbCdEfGhIjKlMnOp+/=_-");
    EXPECT_EQ(found.tv->LocalIP, "127.0.0.1");
    EXPECT_EQ(found.localIp, "127.0.0.1");
    EXPECT_EQ(sdbSeen(found), SdbSeen::identified);
    EXPECT_EQ(found.rawDuid, "1.0#AbCdEfGhIjKlMnOp+/=_-");
    // The capability list follows the DUID and gives the TV's platform.
    EXPECT_EQ(tv.servicesOpened(), (std::vector<std::string>{"shell:0 getduid", "capability:"}));
    EXPECT_EQ(found.platformVersion, "5.5");
    EXPECT_EQ(found.tv->PlatformVersion, "5.5");
  }
}

// The DUID services asked, in order; a reading that brought nothing at all is asked once more.
std::size_t duidServicesAsked(const FakeTV& tv) {
  std::size_t asked = 0;
  for (const auto& service : tv.servicesOpened()) asked += service.starts_with("shell:");
  return asked;
}

TEST(Identify, DuidServices) {
  struct Case {
    std::string first, second, duid;
    int services;
  } cases[] = {
      {"sh: getduid: not found\n", "\r\n2.0#XYZ\r\n", "2.0#XYZ", 2},
      {"", "ABCDEFGHIJKLMNOPQR\n", "ABCDEFGHIJKLMNOPQR", 2},
      {"Error: x", "never asked", "Error: x", 1},
      // The second service's empty answer replaces the first; nothing at all is asked again.
      {"some error", "", "", 4},
  };
  for (const auto& c : cases) {
    FakeTVOptions options;
    options.duidOutput = c.first;
    options.duidGadgetOutput = c.second;
    FakeTV tv(options);
    const Identification probed = probe("127.0.0.2");
    ASSERT_TRUE(probed.tv) << c.first;
    EXPECT_EQ(probed.tv->DUID, c.duid) << c.first;
    EXPECT_EQ(duidServicesAsked(tv), std::size_t(c.services)) << c.first;
  }
}

// Reads that change nothing on the TV are tried once more when a TV closed the stream before
// accepting it ("Remote closed channel before sending OKAY"), as slow and old sets do; a TV that
// keeps refusing stays without a DUID or a platform, identified all the same.
TEST(Identify, ReadsAreTriedOnceMoreWhenTheTVClosedTheStream) {
  struct Case {
    const char* name;
    FakeTVOptions options;
    std::string duid, platform;
    std::vector<std::string> services;
  } cases[] = {
      {"the DUID, once",
       {.closeOnOpen = "shell:0 getduid", .closeOnOpenTimes = 1},
       "1.0#AbCdEfGhIjKlMnOp+/=_-",
       "5.5",
       {"shell:0 getduid", "shell:/opt/etc/duid-gadget 2.0 2> /dev/null", "shell:0 getduid",
        "capability:"}},
      {"the capability list, once",
       {.closeOnOpen = "capability:", .closeOnOpenTimes = 1},
       "1.0#AbCdEfGhIjKlMnOp+/=_-",
       "5.5",
       {"shell:0 getduid", "capability:", "capability:"}},
      {"the capability list, always",
       {.closeOnOpen = "capability:"},
       "1.0#AbCdEfGhIjKlMnOp+/=_-",
       "",
       {"shell:0 getduid", "capability:", "capability:"}},
      {"a TV without platform_version",
       {.platformVersion = ""},
       "1.0#AbCdEfGhIjKlMnOp+/=_-",
       "",
       {"shell:0 getduid", "capability:"}},
  };
  for (auto& c : cases) {
    FakeTV tv(c.options);
    const Identification found = probe("127.0.0.2");
    ASSERT_TRUE(found.tv) << c.name;
    EXPECT_EQ(found.tv->DUID, c.duid) << c.name;
    EXPECT_EQ(found.tv->PlatformVersion, c.platform) << c.name;
    EXPECT_EQ(tv.servicesOpened(), c.services) << c.name;
  }
}

// A TV that takes the capability stream and never answers it keeps its identification; the list
// is waited for 2 s, not the connect's whole deadline.
TEST(Identify, ASilentCapabilityListCostsTwoSecondsAtMost) {
  FakeTV tv({.hangOn = "capability:"});
  const auto start = std::chrono::steady_clock::now();
  const Identification found = connect("127.0.0.2");
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(found.tv) << found.tv.error().message;
  EXPECT_EQ(found.tv->PlatformVersion, "");
  EXPECT_LT(took, 8s);  // rules out waiting for the 10 s deadline only
}

TEST(Identify, EmptyDuidIsAProbeResultButAConnectError) {
  FakeTVOptions options;
  options.duidOutput = " \n";
  options.banner = "";
  FakeTV tv(options);
  const Identification probed = probe("127.0.0.2");
  ASSERT_TRUE(probed.tv);
  EXPECT_EQ(probed.tv->Banner, "Samsung Tizen TV");
  EXPECT_EQ(probed.tv->DUID, "");
  const Identification connected = connect("127.0.0.2");
  ASSERT_FALSE(connected.tv);
  EXPECT_EQ(connected.tv.error().message, "TV bağlantısı kuruldu ancak DUID okunamadı ()");
  EXPECT_EQ(connected.localIp, "127.0.0.1");
  // Its SDB port identified it all the same: the empty DUID is the connect's error, not the TV's
  // Developer mode.
  EXPECT_EQ(sdbSeen(probed), SdbSeen::identified);
  EXPECT_EQ(sdbSeen(connected), SdbSeen::identified);
}

TEST(Identify, FailuresOfTheTV) {
  struct Case {
    const char* name;
    FakeTVOptions options;
    std::string error;
    bool connected = true;         // TCP connected: this computer's address is known
    bool handshakeFailed = false;  // what the scan reports as a device that dropped it
    bool probeFindsIt = false;     // a TV that identifies itself but shows no DUID is still listed
  } cases[] = {
      {"refuses", {.refuse = true}, "Connection refused", false},
      {"oversized answer", {.oversized = true}, "geçersiz SDB paket boyutu: 4194305", true, true},
      {"no CNXN",
       {.packetsBeforeCnxn = 8},
       "TV SDB el sıkışmasına (CNXN) yanıt vermedi",
       true,
       true},
      {"drops during DUID", {.dropDuring = "shell:0 getduid"}, "End of file"},
      {"refuses every stream",
       {.closeOnOpen = "shell:"},
       "TV bağlantısı kuruldu ancak DUID okunamadı ()",
       true,
       false,
       true},
  };
  for (auto& c : cases) {
    FakeTV tv(c.options);
    const Identification connected = connect("127.0.0.2");
    ASSERT_FALSE(connected.tv) << c.name;
    EXPECT_EQ(connected.tv.error().message, c.error) << c.name;
    const Identification probed = probe("127.0.0.2");
    EXPECT_EQ(probed.tv.ok(), c.probeFindsIt) << c.name;
    for (const Identification* found : {&connected, &probed}) {
      EXPECT_EQ(found->localIp, c.connected ? "127.0.0.1" : "") << c.name;
      EXPECT_EQ(sdbSeen(*found) == SdbSeen::dropped, c.handshakeFailed) << c.name;
    }
  }
  FakeTVOptions patient{.packetsBeforeCnxn = 7};
  FakeTV tv(patient);
  EXPECT_TRUE(connect("127.0.0.2").tv);
}

TEST(Identify, DialTargets) {
  FakeTV tv;
  EXPECT_EQ(connect("127.0.0.2:26101").tv.error().message, "Invalid argument");
  // Dialled as [::1]:26101.
  EXPECT_EQ(connect("::1").tv.error().message, "Connection refused");
}

TEST(Identify, ConnectGivesUpOnASilentDeviceAfterTenSeconds) {
  FakeTV tv({.silent = true});
  const auto start = std::chrono::steady_clock::now();
  const Identification connected = connect("127.0.0.2");
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(connected.tv);
  EXPECT_EQ(connected.tv.error().message, "The socket was closed due to a timeout");
  EXPECT_EQ(sdbSeen(connected), SdbSeen::dropped);
  EXPECT_GE(took, 9900ms);
  EXPECT_LT(took, 30s);  // rules out a hang only
}

// A typed host name whose lookup hangs must not hold "connect" (4.5 s) or the install's dial
// (6 s) longer than their dial timeouts. The slow resolver lives in a child process with mount
// and network namespaces of its own: its resolv.conf names a DNS listener on 127.0.0.1 that never
// answers, and its only network is its own loopback.
TEST(Identify, NameLookupCountsTowardTheDialTimeout) {
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    auto say = [&](const std::string& line) {
      (void)!::write(report[1], line.data(), line.size());
    };
    const std::string resolvConf = "/tmp/kivano-silent-dns-" + std::to_string(::getpid());
    std::ofstream(resolvConf) << "nameserver 127.0.0.1\noptions timeout:30 attempts:5\n";
    if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(resolvConf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0 ||
        std::system("ip link set lo up") != 0) {
      say("skip no namespaces\n");
      std::remove(resolvConf.c_str());
      ::_exit(0);
    }
    std::remove(resolvConf.c_str());
    const int dns = ::socket(AF_INET, SOCK_DGRAM, 0);  // receives queries, answers none
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(53);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(dns, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
      say("skip no DNS listener\n");
      ::_exit(0);
    }
    auto timed = [&](const char* name, auto dial) {
      const auto start = std::chrono::steady_clock::now();
      std::string error = dial();
      const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - start);
      say(std::string(name) + " " + std::to_string(took.count()) + " " + error + "\n");
    };
    // The lookup the dial stopped waiting for is still with the system resolver; the I/O context
    // is left alive rather than wait for it on destruction.
    auto runUntilDone = [](auto work) {
      auto* io = new boost::asio::io_context;
      std::optional<typename decltype(work)::value_type> result;
      boost::asio::co_spawn(
          *io,
          [&]() -> boost::asio::awaitable<void> {
            result.emplace(co_await std::move(work));
            io->stop();
          },
          boost::asio::detached);
      io->run();
      return std::move(*result);
    };
    timed("connect",
          [&] { return runUntilDone(connectAndReadDUID("kivano-tv.example")).tv.error().message; });
    timed("install", [&] {
      return runUntilDone(pushInstallAndLaunch("kivano-tv.example", "package",
                                               [](const std::string&, int, const std::string&) {}))
          .error->message;
    });
    ::_exit(0);
  }
  ::close(report[1]);
  std::string lines;
  char chunk[256];
  for (ssize_t n; (n = ::read(report[0], chunk, sizeof chunk)) > 0;) lines.append(chunk, n);
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (lines.starts_with("skip")) GTEST_SKIP() << lines;
  std::istringstream in(lines);
  struct Expected {
    std::string name;
    long limitMs;
  };
  for (const Expected& expected : {Expected{"connect", 4500}, Expected{"install", 6000}}) {
    std::string name, error;
    long tookMs = -1;
    in >> name >> tookMs >> std::ws;
    std::getline(in, error);
    EXPECT_EQ(name, expected.name) << lines;
    EXPECT_GE(tookMs, expected.limitMs - 100) << name;
    // Far under the resolver's own 150 s, far over any honest run on a loaded machine.
    EXPECT_LT(tookMs, expected.limitMs + 20000) << name;
    EXPECT_EQ(error, "Connection timed out") << name;
  }
}

}  // namespace
}  // namespace kivano
