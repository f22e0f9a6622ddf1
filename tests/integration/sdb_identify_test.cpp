// Identifying a TV over real TCP against the fake TV on 127.0.0.2:26101.
#include <gtest/gtest.h>

#include "support/fake_tv.h"
#include "support/run_coroutine.h"
#include "tv/identify.h"

namespace kivano {
namespace {

using test::FakeTV;
using test::FakeTVOptions;
using test::runCoroutine;
using namespace std::chrono_literals;

Result<DiscoveredTV> connect(const std::string& address) {
  return runCoroutine(connectAndReadDUID(address));
}

TEST(Identify, ConnectReadsBannerAndDuid) {
  FakeTV tv;
  auto found = connect("127.0.0.2");
  ASSERT_TRUE(found) << found.error().message;
  EXPECT_EQ(found->IP, "127.0.0.2");
  EXPECT_EQ(found->Banner, "Samsung QE55Q80T");
  EXPECT_EQ(found->DUID, "1.0#AbCdEfGhIjKlMnOp+/=_-");
  EXPECT_EQ(tv.servicesOpened(), std::vector<std::string>{"shell:0 getduid"});
}

TEST(Identify, DuidServices) {
  struct Case {
    std::string first, second, duid;
    int services;
  } cases[] = {
      {"sh: getduid: not found\n", "\r\n2.0#XYZ\r\n", "2.0#XYZ", 2},
      {"", "ABCDEFGHIJKLMNOPQR\n", "ABCDEFGHIJKLMNOPQR", 2},
      {"Error: x", "never asked", "Error: x", 1},
      {"some error", "", "", 2},  // the second service's empty answer replaces the first
  };
  for (const auto& c : cases) {
    FakeTVOptions options;
    options.duidOutput = c.first;
    options.duidGadgetOutput = c.second;
    FakeTV tv(options);
    auto probed = runCoroutine(probeTV("127.0.0.2", 2s));
    ASSERT_TRUE(probed) << c.first;
    EXPECT_EQ(probed->DUID, c.duid) << c.first;
    EXPECT_EQ(tv.servicesOpened().size(), std::size_t(c.services)) << c.first;
  }
}

TEST(Identify, EmptyDuidIsAProbeResultButAConnectError) {
  FakeTVOptions options;
  options.duidOutput = " \n";
  options.banner = "";
  FakeTV tv(options);
  auto probed = runCoroutine(probeTV("127.0.0.2", 2s));
  ASSERT_TRUE(probed);
  EXPECT_EQ(probed->Banner, "Samsung Tizen TV");
  EXPECT_EQ(probed->DUID, "");
  auto connected = connect("127.0.0.2");
  ASSERT_FALSE(connected);
  EXPECT_EQ(connected.error().message, "TV bağlantısı kuruldu ancak DUID okunamadı ()");
}

TEST(Identify, FailuresOfTheTV) {
  struct Case {
    const char* name;
    FakeTVOptions options;
    std::string error;
    bool probeFindsIt = false;  // a TV that identifies itself but shows no DUID is still listed
  } cases[] = {
      {"refuses", {.refuse = true}, "Connection refused"},
      {"oversized answer", {.oversized = true}, "geçersiz SDB paket boyutu: 4194305"},
      {"no CNXN", {.packetsBeforeCnxn = 8}, "TV SDB el sıkışmasına (CNXN) yanıt vermedi"},
      {"drops during DUID", {.dropDuring = "shell:0 getduid"}, "End of file"},
      {"refuses every stream",
       {.closeOnOpen = "shell:"},
       "TV bağlantısı kuruldu ancak DUID okunamadı ()",
       true},
  };
  for (auto& c : cases) {
    FakeTV tv(c.options);
    auto connected = connect("127.0.0.2");
    ASSERT_FALSE(connected) << c.name;
    EXPECT_EQ(connected.error().message, c.error) << c.name;
    EXPECT_EQ(runCoroutine(probeTV("127.0.0.2", 2s)).has_value(), c.probeFindsIt) << c.name;
  }
  FakeTVOptions patient{.packetsBeforeCnxn = 7};
  FakeTV tv(patient);
  EXPECT_TRUE(connect("127.0.0.2"));
}

TEST(Identify, DialTargets) {
  FakeTV tv;
  EXPECT_EQ(connect("127.0.0.2:26101").error().message, "Invalid argument");
  EXPECT_EQ(connect("::1").error().message, "Connection refused");  // dialled as [::1]:26101
}

TEST(Identify, ConnectGivesUpOnASilentDeviceAfterTenSeconds) {
  FakeTV tv({.silent = true});
  const auto start = std::chrono::steady_clock::now();
  auto connected = connect("127.0.0.2");
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(connected);
  EXPECT_EQ(connected.error().message, "The socket was closed due to a timeout");
  EXPECT_GE(took, 9900ms);
  EXPECT_LT(took, 11s);
}

}  // namespace
}  // namespace kivano
