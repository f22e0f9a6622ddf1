// What the scan, the connect and the watch make of TVs in every state, and that the three make
// the same of one TV: fake TVs on 127.0.0.x whose SDB port is open, dropping, garbling or closed
// and whose information service says Developer mode is off, on for this computer (127.0.0.1) or
// for another one, says nothing, refuses or misbehaves; and, in a network namespace of the test's
// own, devices whose information service never ends on an otherwise silent /24. Never on the
// machine's network.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "install/install.h"
#include "platform/run_to_end.h"
#include "run/app.h"
#include "support/fake_tv.h"
#include "support/network_namespace.h"
#include "support/wait_until.h"
#include "tv/look.h"
#include "tv/scan.h"
#include "wizard/commands.h"

namespace kivano::test {
namespace {

namespace asio = boost::asio;
namespace json = boost::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Hostile = FakeInfoService::Hostile;

FakeInfoService saying(std::optional<std::string> mode, std::optional<std::string> developerIP) {
  FakeInfoService info;
  info.body = infoBody("Salon TV", "UE55AU7000UXTK", "21_NIKEM_UHD", std::move(mode),
                       std::move(developerIP));
  return info;
}

FakeInfoService misbehaving(Hostile hostile) {
  FakeInfoService info;
  info.hostile = hostile;
  return info;
}

// A TV whose SDB port is closed, as with Developer mode off or not active yet.
FakeTVOptions closedTV(std::string address, FakeInfoService info) {
  return {.address = std::move(address), .refuse = true, .info = std::move(info)};
}

struct Expected {
  std::string list;  // "tvs", "notReady" or "" (not listed)
  std::string reason;
  std::string name, modelName;
  int modelYear = 0;
  std::string developerIP;
};

TEST(TvStates, TheScanListsEachTVOnceWithItsState) {
  FakeInfoService tlsOnly = saying("1", "127.0.0.1");
  tlsOnly.http = false;  // 8001 refused
  tlsOnly.tls = true;
  FakeInfoService resetsHttp = saying("0", std::nullopt);
  resetsHttp.resetHttp = true;
  resetsHttp.tls = true;
  FakeInfoService denied;
  denied.status = 401;
  FakeInfoService router;
  router.body = R"({"device":{"type":"Router","name":"Modem","developerMode":"1"}})";

  struct Case {
    const char* what;
    FakeTVOptions tv;
    Expected expected;
  } cases[] = {
      {"ready, with its information",
       {.address = "127.0.0.2", .info = saying("1", "127.0.0.1")},
       {"tvs", "", "Salon TV", "UE55AU7000UXTK", 2021}},
      {"ready, without an information service", {.address = "127.0.0.3"}, {"tvs"}},
      {"drops the handshake, on for another computer",
       {.address = "127.0.0.4", .hostPc = "127.0.0.99", .info = saying("1", "127.0.0.99")},
       {"notReady", "wrongHost", "Salon TV", "UE55AU7000UXTK", 2021, "127.0.0.99"}},
      {"closed, on for another computer",
       closedTV("127.0.0.5", saying("1", "192.168.1.99")),
       {"notReady", "wrongHost", "Salon TV", "UE55AU7000UXTK", 2021, "192.168.1.99"}},
      {"closed, on for this computer",
       closedTV("127.0.0.6", saying("1", "127.0.0.1")),
       {"notReady", "notActive", "Salon TV", "UE55AU7000UXTK", 2021, "127.0.0.1"}},
      {"closed, off",
       closedTV("127.0.0.7", saying("0", "")),
       {"notReady", "devModeOff", "Salon TV", "UE55AU7000UXTK", 2021}},
      {"closed, on for 0.0.0.0",
       closedTV("127.0.0.8", saying("1", "0.0.0.0")),
       {"notReady", "devModeOff", "Salon TV", "UE55AU7000UXTK", 2021, "0.0.0.0"}},
      {"closed, no developer fields",
       closedTV("127.0.0.9", saying(std::nullopt, std::nullopt)),
       {"notReady", "unknown", "Salon TV", "UE55AU7000UXTK", 2021}},
      {"closed, refuses to say (401)", closedTV("127.0.0.10", denied), {"notReady", "unknown"}},
      {"closed, only over TLS, 8001 refused",
       closedTV("127.0.0.11", tlsOnly),
       {"notReady", "notActive", "Salon TV", "UE55AU7000UXTK", 2021, "127.0.0.1"}},
      {"closed, only over TLS, 8001 reset",
       closedTV("127.0.0.12", resetsHttp),
       {"notReady", "devModeOff", "Salon TV", "UE55AU7000UXTK", 2021}},
      {"no Samsung TV", closedTV("127.0.0.13", router), {""}},
      {"an HTML page", closedTV("127.0.0.14", misbehaving(Hostile::html)), {""}},
      {"a redirect", closedTV("127.0.0.15", misbehaving(Hostile::redirect)), {""}},
      {"not JSON", closedTV("127.0.0.16", misbehaving(Hostile::notJson)), {""}},
  };
  std::vector<std::unique_ptr<FakeTV>> tvs;
  for (auto& c : cases) tvs.push_back(std::make_unique<FakeTV>(c.tv));

  ScanResult scan = runToEnd(scanSubnet({"127.0.0.1"}, {"127.0.0.1"}));

  for (const auto& c : cases) {
    const std::string& ip = c.tv.address;
    auto tv = std::find_if(scan.tvs.begin(), scan.tvs.end(),
                           [&](const DiscoveredTV& t) { return t.IP == ip; });
    auto other = std::find_if(scan.notReady.begin(), scan.notReady.end(),
                              [&](const NotReadyTV& t) { return t.ip == ip; });
    const bool inTvs = tv != scan.tvs.end(), inNotReady = other != scan.notReady.end();
    EXPECT_EQ(inTvs, c.expected.list == "tvs") << c.what;
    EXPECT_EQ(inNotReady, c.expected.list == "notReady") << c.what;
    if (inTvs) {
      EXPECT_EQ(tv->DUID, "1.0#AbCdEfGhIjKlMnOp+/=_-") << c.what;
      EXPECT_EQ(tv->Name, c.expected.name) << c.what;
      EXPECT_EQ(tv->ModelName, c.expected.modelName) << c.what;
      EXPECT_EQ(tv->ModelYear, c.expected.modelYear) << c.what;
    }
    if (inNotReady) {
      EXPECT_EQ(stateName(other->reason), c.expected.reason) << c.what;
      EXPECT_EQ(other->localIp, "127.0.0.1") << c.what;
      EXPECT_EQ(other->info.name, c.expected.name) << c.what;
      EXPECT_EQ(other->info.modelName, c.expected.modelName) << c.what;
      EXPECT_EQ(other->info.modelYear, c.expected.modelYear) << c.what;
      EXPECT_EQ(other->info.developerIP, c.expected.developerIP) << c.what;
    }
  }
  EXPECT_EQ(scan.tvs.size(), 2u);
  EXPECT_EQ(scan.notReady.size(), 9u);
  // Listed as today too, for pages that read only this list.
  ASSERT_EQ(scan.unidentified.size(), 1u);
  EXPECT_EQ(scan.unidentified[0].ip, "127.0.0.4");
}

// Devices whose information service never ends, is huge or trickles, on a /24 where nobody else
// answers: the scan takes its reachability pass plus one information deadline and lists none of
// them.
TEST(TvStates, InformationThatNeverEndsCostsOneDeadline) {
  NetworkNamespace space;
  if (!space.valid() || !addSilentSubnet(space, "10.213.8.1/24") ||
      !space.run("ip addr add 10.213.8.20/32 dev lo && ip addr add 10.213.8.21/32 dev lo && "
                 "ip addr add 10.213.8.22/32 dev lo && ip addr add 10.213.8.23/32 dev lo")) {
    GTEST_SKIP() << "cannot create a network namespace here";
  }
  NetworkNamespace::Entered inside(space);
  ASSERT_TRUE(inside.ok());
  FakeInfoService silent;
  silent.silentHttp = true;
  FakeTV endless(closedTV("10.213.8.20", misbehaving(Hostile::endless)));
  FakeTV huge(closedTV("10.213.8.21", misbehaving(Hostile::huge)));
  FakeTV trickle(closedTV("10.213.8.22", misbehaving(Hostile::trickle)));
  FakeTV mute(closedTV("10.213.8.23", silent));

  const auto start = Clock::now();
  ScanResult scan = runToEnd(scanSubnet({"10.213.8.1"}, {"10.213.8.1"}));
  const auto took = Clock::now() - start;
  EXPECT_TRUE(scan.tvs.empty());
  EXPECT_TRUE(scan.notReady.empty());
  // About 2.5 s of dials and 2 s of information (build/bench/sdb_scan_bench measures it); the
  // bound only rules out a reading that waits for the device.
  EXPECT_LT(took, 9s);
}

// An App on an I/O context of its own, with one open event stream whose events the test reads.
class Wizard {
 public:
  Wizard() : app_(io_.get_executor(), "00112233445566778899aabbccddeeff", "127.0.0.1") {
    app_.subscribe(events_);
  }
  ~Wizard() {
    work_.reset();
    io_.stop();
    if (thread_.joinable()) thread_.join();
  }

  using Command = asio::awaitable<void> (*)(App&, CommandArgs);
  void run(Command command, CommandArgs args) {
    ++running_;
    asio::co_spawn(io_, command(app_, std::move(args)), [this](std::exception_ptr) { --running_; });
    if (!thread_.joinable()) thread_ = std::thread([this] { io_.run(); });
  }
  // Whether every command run so far has returned, waiting up to `limit`.
  bool commandsEnded(std::chrono::milliseconds limit = kHangLimit) {
    return waitUntil([&] { return running_ == 0; }, limit);
  }

  // The next event of that name within `limit`, its payload and when it came.
  std::optional<std::pair<json::value, Clock::time_point>> next(const std::string& name,
                                                                std::chrono::milliseconds limit) {
    std::optional<std::pair<json::value, Clock::time_point>> found;
    waitUntil(
        [&] {
          for (Event event; events_->try_receive(
                   [&](boost::system::error_code, Event e) { event = std::move(e); });) {
            if (event.name != name) continue;
            found.emplace(json::parse(toJson(*event.payload)), Clock::now());
            return true;
          }
          return false;
        },
        limit);
    return found;
  }

  // The page goes away: the stream ends.
  void closePage() { app_.unsubscribe(events_); }

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  App app_;
  std::shared_ptr<EventQueue> events_ = std::make_shared<EventQueue>(io_.get_executor(), 32);
  std::atomic<int> running_ = 0;
  std::thread thread_;
};

TEST(TvStates, AScanTellsThePageWhatIsMissing) {
  FakeTV tv(closedTV("127.0.0.5", saying("1", "192.168.1.99")));
  Wizard wizard;
  wizard.run(handleScan, {});
  auto scan = wizard.next("scanResult", 15s);
  ASSERT_TRUE(scan);
  EXPECT_EQ(json::serialize(scan->first.at("notReady")),
            R"([{"ip":"127.0.0.5","localIp":"127.0.0.1","name":"Salon TV",)"
            R"("modelName":"UE55AU7000UXTK","modelYear":"2021","reason":"wrongHost",)"
            R"("developerIP":"192.168.1.99","platformVersion":"6.0","tooOld":false}])");
}

// A TV below the package's platform (5.0) is marked in the scan, whether its capability list says
// so or the model year of its information does (the list silent, or its SDB port closed); an
// install on one of them ends at once, before any sign-in.
TEST(TvStates, TVsTooOldForThePackageAreMarkedAndRefused) {
  FakeInfoService of2018;
  of2018.body = infoBody("Mutfak", "UE43NU7100", "18_KANT");
  FakeInfoService offOf2017;
  offOf2017.body = infoBody("Oda", "UE49MU6400", "17_KANTM", "0", "");
  FakeTV saysFour({.address = "127.0.0.2", .platformVersion = "4.0"});
  FakeTV silentOf2018({.address = "127.0.0.3", .platformVersion = "", .info = of2018});
  FakeTV silentOf2021({.address = "127.0.0.4", .platformVersion = "", .info = saying("1", "")});
  FakeTV saysSix({.address = "127.0.0.5", .platformVersion = "6.5", .info = of2018});
  FakeTV closedOf2017(closedTV("127.0.0.6", offOf2017));
  Wizard wizard;
  wizard.run(handleScan, {});
  auto scan = wizard.next("scanResult", 15s);
  ASSERT_TRUE(scan);
  auto platforms = [](const json::value& list) {
    std::vector<std::string> seen;
    for (const auto& tv : list.as_array()) {
      seen.push_back(std::string(tv.at("ip").as_string()) + " " +
                     std::string(tv.at("platformVersion").as_string()) +
                     (tv.at("tooOld").as_bool() ? " too old" : ""));
    }
    std::sort(seen.begin(), seen.end());  // the scan lists them as their connections came
    return seen;
  };
  EXPECT_EQ(platforms(scan->first.at("tvs")),
            (std::vector<std::string>{"127.0.0.2 4.0 too old", "127.0.0.3 4.0 too old",
                                      "127.0.0.4 6.0", "127.0.0.5 6.5"}));
  EXPECT_EQ(platforms(scan->first.at("notReady")),
            (std::vector<std::string>{"127.0.0.6 3.0 too old"}));

  // Should the refusal fail, no browser may be started: nothing by that name is on the path.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", "/nonexistent", 1);
  for (const char* ip : {"127.0.0.2", "127.0.0.3"}) {
    wizard.run(handleInstall, {{"ip", ip}, {"duid", "1.0#AbCdEfGhIjKlMnOp+/=_-"}});
    auto refused = wizard.next("installError", 5s);
    ASSERT_TRUE(refused) << ip;
    EXPECT_EQ(refused->first.at("family"), "too_old") << ip;
    EXPECT_TRUE(wizard.commandsEnded()) << ip;
  }
  ::setenv("PATH", path.c_str(), 1);
}

TEST(TvStates, ATypedAddressOfATVWithDeveloperModeOff) {
  FakeTV tv(closedTV("127.0.0.2", saying("0", std::nullopt)));
  Wizard wizard;
  wizard.run(handleConnect, {{"ip", "127.0.0.2"}});
  auto connected = wizard.next("tvConnected", 15s);
  ASSERT_TRUE(connected);
  const json::value& payload = connected->first;
  EXPECT_EQ(payload.at("ok"), false);
  EXPECT_EQ(payload.at("reason"), "devModeOff");
  EXPECT_EQ(payload.at("name"), "Salon TV");
  EXPECT_EQ(payload.at("family"), "connect_refused") << "the family stays the connect's own";
  EXPECT_EQ(payload.at("error"), "Connection refused");
  const std::string explanation(payload.at("explanation").as_string());
  EXPECT_EQ(explanation.find("Salon TV'de Developer mode kapalı görünüyor."), 0u) << explanation;
}

// The scan, the watch and the connect judge one TV alike, whatever its SDB port did. Where the
// information's hint and SDB disagree, SDB decides: a device that took the connection and then
// dropped or garbled the handshake has another computer as Host PC IP, while a TV that answered
// the handshake is in Developer mode for this computer even when its DUID read broke off.
TEST(TvStates, TheScanTheWatchAndTheConnectJudgeATVAlike) {
  FakeInfoService denied;
  denied.status = 401;
  struct Case {
    const char* what;
    FakeTVOptions tv;
    std::string state;
  } cases[] = {
      {"ready, whatever the hint says",
       {.address = "127.0.0.2", .info = saying("0", std::nullopt)},
       "ready"},
      {"drops the handshake",
       {.address = "127.0.0.3", .hostPc = "127.0.0.99", .info = saying("1", "127.0.0.1")},
       "wrongHost"},
      {"an oversized packet in the handshake",
       {.address = "127.0.0.4", .oversized = true, .info = saying("1", "127.0.0.1")},
       "wrongHost"},
      {"the DUID read cut off after the handshake",
       {.address = "127.0.0.5", .dropDuring = "shell:0 getduid", .info = saying("1", "127.0.0.1")},
       "notActive"},
      {"refused, off", closedTV("127.0.0.6", saying("0", std::nullopt)), "devModeOff"},
      {"refused, on for another computer", closedTV("127.0.0.7", saying("1", "192.168.1.99")),
       "wrongHost"},
      {"refused, on for this computer", closedTV("127.0.0.8", saying("1", "127.0.0.1")),
       "notActive"},
      {"refused, refuses to say (401)", closedTV("127.0.0.9", denied), "unknown"},
      {"nothing answers", {.address = "127.0.0.10", .refuse = true}, "absent"},
  };
  std::vector<std::unique_ptr<FakeTV>> tvs;
  for (auto& c : cases) tvs.push_back(std::make_unique<FakeTV>(c.tv));

  const ScanResult scan = runToEnd(scanSubnet({"127.0.0.1"}, {"127.0.0.1"}));
  auto scanned = [&](const std::string& ip) -> std::string {
    for (const DiscoveredTV& tv : scan.tvs) {
      if (tv.IP == ip) return "ready";
    }
    for (const NotReadyTV& tv : scan.notReady) {
      if (tv.ip == ip) return std::string(stateName(tv.reason));
    }
    return "absent";
  };
  Wizard wizard;
  auto connected = [&](const std::string& ip) -> std::string {
    wizard.run(handleConnect, {{"ip", ip}});
    auto event = wizard.next("tvConnected", 20s);
    if (!event) return "no event";
    const json::value& payload = event->first;
    if (payload.at("ok").as_bool()) return "ready";
    const std::string reason(payload.at("reason").as_string());
    return reason.empty() ? "absent" : reason;  // a failure in no state of its own names none
  };

  for (const auto& c : cases) {
    const std::string& ip = c.tv.address;
    EXPECT_EQ(scanned(ip), c.state) << c.what << ": the scan";
    EXPECT_EQ(stateName(runToEnd(lookAtTV(ip, {"127.0.0.1"})).state), c.state)
        << c.what << ": the watch";
    EXPECT_EQ(connected(ip), c.state) << c.what << ": the connect";
  }
}

TEST(TvStates, AWatchSeesANotActiveTVBecomeReady) {
  std::optional<FakeTV> informationOnly;
  informationOnly.emplace(closedTV("127.0.0.5", saying("1", "127.0.0.1")));
  Wizard wizard;
  wizard.run(handleWatch, {{"ip", "127.0.0.5"}});
  auto first = wizard.next("tvState", 10s);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->first.at("state"), "notActive");
  EXPECT_EQ(first->first.at("name"), "Salon TV");
  EXPECT_EQ(first->first.at("developerIP"), "127.0.0.1");

  // The watch looks again and sees no change; then the TV is unplugged and comes back with its
  // SDB port open.
  ASSERT_TRUE(waitUntil([&] { return informationOnly->infoHttpConnections() >= 2; }));
  informationOnly.reset();
  FakeTV ready(
      {.address = "127.0.0.5", .banner = "device::Salon", .info = saying("1", "127.0.0.1")});
  const auto opened = Clock::now();
  auto turned = wizard.next("tvState", 10s);
  // A look in the moment the TV was unplugged finds nothing answering.
  if (turned && turned->first.at("state") == "absent") turned = wizard.next("tvState", 10s);
  ASSERT_TRUE(turned);
  ASSERT_EQ(turned->first.at("state"), "ready");
  EXPECT_EQ(turned->first.at("banner"), "Salon");
  EXPECT_EQ(turned->first.at("duid"), "1.0#AbCdEfGhIjKlMnOp+/=_-");
  EXPECT_EQ(turned->first.at("name"), "Salon TV");
  // One look every 2 s: the next one sees it. The bound rules out a watch that looks far less
  // often, with room for a loaded machine.
  EXPECT_LT(turned->second - opened, 8s);

  // Ready ends the watch, and with it the looks at the TV.
  EXPECT_TRUE(wizard.commandsEnded());
}

TEST(TvStates, AWatchLooksEveryTwoSecondsUntilThePageGoes) {
  FakeTV tv(closedTV("127.0.0.6", saying("0", std::nullopt)));
  Wizard wizard;
  const auto start = Clock::now();
  wizard.run(handleWatch, {{"ip", "127.0.0.6"}});
  auto first = wizard.next("tvState", 10s);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->first.at("state"), "devModeOff");
  // It goes on looking: no state changed, so no second event; and at most one dial of each port
  // every 2 s.
  ASSERT_TRUE(waitUntil([&] { return tv.infoHttpConnections() >= 3; }));
  const int looks = tv.infoHttpConnections();
  const auto seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_LE(looks, 1 + static_cast<int>(seconds / 2));
  EXPECT_FALSE(wizard.next("tvState", 10ms));

  wizard.closePage();
  EXPECT_TRUE(wizard.commandsEnded()) << "the watch ended with the page";
}

}  // namespace
}  // namespace kivano::test
