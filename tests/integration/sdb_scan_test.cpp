// The subnet scan on 127.0.0.0/24 (host 127.0.0.1, fake TVs on 127.0.0.x:26101) and inside a
// network namespace of the test's own. Never on the machine's network.
#include <gtest/gtest.h>

#include "support/fake_tv.h"
#include "support/network_namespace.h"
#include "support/run_coroutine.h"
#include "tv/scan.h"

namespace kivano {
namespace {

using test::FakeTV;
using test::FakeTVOptions;
using test::runCoroutine;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

FakeTVOptions tvAt(std::string address, std::string banner, std::string duid) {
  FakeTVOptions options;
  options.address = std::move(address);
  options.banner = std::move(banner);
  options.duidOutput = std::move(duid);
  return options;
}

TEST(Scan, FindsTheTVsDropsASilentDeviceAndSkipsEmptyAddresses) {
  FakeTV living(tvAt("127.0.0.2", "device::Living room\0", "1.0#LIVING"));
  FakeTV noDuid(tvAt("127.0.0.3", "Kitchen", ""));
  FakeTV bedroom(tvAt("127.0.0.4", "", "1.0#BEDROOM"));
  FakeTV silent({.address = "127.0.0.5", .silent = true});  // open port, no SDB

  const auto start = Clock::now();
  auto found = runCoroutine(scanSubnet("127.0.0.1"));
  const auto took = Clock::now() - start;

  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 3u);
  EXPECT_EQ((*found)[0].IP, "127.0.0.2");
  EXPECT_EQ((*found)[0].Banner, "Living room");
  EXPECT_EQ((*found)[0].DUID, "1.0#LIVING");
  EXPECT_EQ((*found)[1].IP, "127.0.0.3");
  EXPECT_EQ((*found)[1].Banner, "Kitchen");
  EXPECT_EQ((*found)[1].DUID, "");
  EXPECT_EQ((*found)[2].IP, "127.0.0.4");
  EXPECT_EQ((*found)[2].Banner, "Samsung Tizen TV");
  EXPECT_EQ((*found)[2].DUID, "1.0#BEDROOM");
  // The silent device was dialled twice (reachability, identification) and cost its 8 s.
  EXPECT_EQ(silent.connections(), 2);
  EXPECT_EQ(living.connections(), 2);
  EXPECT_GE(took, 8s);
  EXPECT_LT(took, 10s);
}

TEST(Scan, NothingFoundIsAnAbsentList) {
  const auto start = Clock::now();
  EXPECT_FALSE(runCoroutine(scanSubnet("127.0.0.1")));
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_FALSE(runCoroutine(scanSubnet("")));
  EXPECT_FALSE(runCoroutine(scanSubnet("no-full-stop")));
}

TEST(Scan, IdentificationKeepsTheOrderOfTheConnections) {
  FakeTV a(tvAt("127.0.0.2", "A", "1.0#A"));
  FakeTV b(tvAt("127.0.0.3", "B", "1.0#B"));
  auto found = runCoroutine(identifyResponders({"127.0.0.3", "127.0.0.9", "127.0.0.2"}));
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 2u);
  EXPECT_EQ((*found)[0].Banner, "B");
  EXPECT_EQ((*found)[1].Banner, "A");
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
  auto found = runCoroutine(scanSubnet("10.213.7.1"));
  const auto took = Clock::now() - start;
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ((*found)[0].IP, "10.213.7.9");
  EXPECT_EQ((*found)[0].Banner, "Namespaced");
  EXPECT_GE(took, 2400ms);  // six waves of 420 ms dials
  EXPECT_LT(took, 4s);
}

}  // namespace
}  // namespace kivano
