// The subnet scan on 127.0.0.0/24 (host 127.0.0.1, fake TVs on 127.0.0.x:26101) and inside a
// network namespace of the test's own. Never on the machine's network.
#include <gtest/gtest.h>

#include "platform/run_to_end.h"
#include "support/fake_tv.h"
#include "support/network_namespace.h"
#include "tv/scan.h"

namespace kivano {
namespace {

using test::FakeTV;
using test::FakeTVOptions;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

FakeTVOptions tvAt(std::string address, std::string banner, std::string duid) {
  FakeTVOptions options;
  options.address = std::move(address);
  options.banner = std::move(banner);
  options.duidOutput = std::move(duid);
  return options;
}

ScanResult scanFrom(const std::string& host) {
  return runToEnd(scanSubnet({host}, {host}));
}

std::vector<std::string> addressesOf(const std::vector<DiscoveredTV>& tvs) {
  std::vector<std::string> out;
  for (const DiscoveredTV& tv : tvs) out.push_back(tv.IP);
  return out;
}

// Three TVs, one of them silent on the DUID, and a device that accepts and never answers the
// handshake: what a TV does whose Host PC IP names another computer.
TEST(Scan, ReportsTheTVsAndTheDeviceThatDroppedTheHandshake) {
  FakeTV living(tvAt("127.0.0.2", "device::Living room\0", "1.0#LIVING"));
  FakeTV noDuid(tvAt("127.0.0.3", "Kitchen", ""));
  FakeTV bedroom(tvAt("127.0.0.4", "", "1.0#BEDROOM"));
  FakeTV silent({.address = "127.0.0.5", .silent = true});  // open port, no SDB

  const auto start = Clock::now();
  const ScanResult found = scanFrom("127.0.0.1");
  // The silent device was given its whole 8 s to answer the handshake.
  EXPECT_GE(Clock::now() - start, 8s);

  ASSERT_EQ(addressesOf(found.tvs),
            (std::vector<std::string>{"127.0.0.2", "127.0.0.3", "127.0.0.4"}));
  struct Expected {
    std::string banner, duid;
  } expected[] = {
      {"Living room", "1.0#LIVING"}, {"Kitchen", ""}, {"Samsung Tizen TV", "1.0#BEDROOM"}};
  for (std::size_t i = 0; i < found.tvs.size(); ++i) {
    EXPECT_EQ(found.tvs[i].Banner, expected[i].banner) << found.tvs[i].IP;
    EXPECT_EQ(found.tvs[i].DUID, expected[i].duid) << found.tvs[i].IP;
    EXPECT_EQ(found.tvs[i].LocalIP, "127.0.0.1") << found.tvs[i].IP;
  }
  ASSERT_EQ(found.unidentified.size(), 1u);
  EXPECT_EQ(found.unidentified[0].ip, "127.0.0.5");
  EXPECT_EQ(found.unidentified[0].localIp, "127.0.0.1");
  ASSERT_EQ(found.notReady.size(), 1u);
  EXPECT_EQ(found.notReady[0].ip, "127.0.0.5");
  EXPECT_EQ(found.notReady[0].reason, TvState::wrongHost);
  // Each device was dialled twice: once by the reachability pass, once to be identified.
  EXPECT_EQ(silent.connections(), 2);
  EXPECT_EQ(living.connections(), 2);
}

TEST(Scan, NothingFoundAndAddressesWithoutANetwork) {
  for (const std::string host : {"127.0.0.1", "", "no-full-stop"}) {
    const ScanResult found = scanFrom(host);
    EXPECT_TRUE(found.tvs.empty()) << host;
    EXPECT_TRUE(found.unidentified.empty()) << host;
    EXPECT_TRUE(found.notReady.empty()) << host;
  }
  EXPECT_TRUE(scanCandidates("no-full-stop").empty());
}

// The networks come in the order of their host addresses (best-ranked first), not by address.
TEST(Scan, TVsComeNetworkByNetworkInTheOrderOfTheHosts) {
  FakeTV second(tvAt("127.0.0.2", "Second", "1.0#SECOND"));
  FakeTV first(tvAt("127.0.1.5", "First", "1.0#FIRST"));
  const ScanResult found =
      runToEnd(scanSubnet({"127.0.1.1", "127.0.0.1"}, {"127.0.1.1", "127.0.0.1"}));
  EXPECT_EQ(addressesOf(found.tvs), (std::vector<std::string>{"127.0.1.5", "127.0.0.2"}));
}

// Inside a namespace: 252 addresses whose dials wait for neighbours that never answer, and one
// TV. The reachability pass must stay well inside its 6 s.
TEST(Scan, DialsThatTimeOutStayWithinTheLimit) {
  test::NetworkNamespace space;
  if (!space.valid() || !test::addSilentSubnet(space, "10.213.7.1/24") ||
      !space.run("ip addr add 10.213.7.9/32 dev lo")) {
    GTEST_SKIP() << "cannot create a network namespace here";
  }
  test::NetworkNamespace::Entered inside(space);
  ASSERT_TRUE(inside.ok());
  FakeTV tv(tvAt("10.213.7.9", "device::Namespaced", "1.0#NS"));

  const auto start = Clock::now();
  const ScanResult found = scanFrom("10.213.7.1");
  const auto took = Clock::now() - start;
  ASSERT_EQ(addressesOf(found.tvs), std::vector<std::string>{"10.213.7.9"});
  EXPECT_EQ(found.tvs[0].Banner, "Namespaced");
  EXPECT_TRUE(found.unidentified.empty());
  EXPECT_TRUE(found.notReady.empty());
  EXPECT_GE(took, 2400ms);  // six waves of 420 ms dials
  // The pass ends at 6 s whatever happens; a hang would be far longer.
  EXPECT_LT(took, 20s);
}

}  // namespace
}  // namespace kivano
