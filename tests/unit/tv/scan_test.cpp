/*
 * Checks which addresses a network scan tries. Ranked local addresses are first reduced to a few
 * hosts, one for each /24, and each such host is then expanded into the neighbours that share its
 * first three parts.
 */
#include "tv/scan.h"

#include <gtest/gtest.h>

namespace kivano {
namespace {

TEST(ScanCandidates, EveryOtherHostOfTheSlash24) {
  const auto candidates = scanCandidates("192.168.1.10");
  // Last parts 1 to 254 without the host's own 10 leave 253, so index 8 is still .9 and index 9 is
  // already .11.
  ASSERT_EQ(candidates.size(), 253u);
  EXPECT_EQ(candidates.front(), "192.168.1.1");
  EXPECT_EQ(candidates[8], "192.168.1.9");
  EXPECT_EQ(candidates[9], "192.168.1.11");
  EXPECT_EQ(candidates.back(), "192.168.1.254");
}

// Text without a full stop has no prefix to build on and gives no candidates.
TEST(ScanCandidates, OnlyTheTextUpToTheLastFullStopCounts) {
  EXPECT_TRUE(scanCandidates("").empty());
  EXPECT_TRUE(scanCandidates("localhost").empty());
  const auto odd = scanCandidates("10.0.0.x");
  EXPECT_EQ(odd.size(), 254u);  // the host itself is no candidate text
  EXPECT_EQ(odd.front(), "10.0.0.1");
}

TEST(ScanHosts, OneHostPerSlash24NoTunnelsAtMostFour) {
  auto at = [](const char* ip, AdapterKind kind) {
    LocalAddress address;
    address.ip = ip;
    address.kind = kind;
    return address;
  };
  using K = AdapterKind;
  struct Case {
    const char* what;
    std::vector<LocalAddress> ranked;
    std::vector<std::string> hosts;
  } cases[] = {
      {"nothing", {}, {}},
      {"a tunnel is never scanned",
       {at("192.168.1.20", K::wired), at("10.8.0.2", K::tunnel)},
       {"192.168.1.20"}},
      {"two addresses of one /24: the better ranked names it",
       {at("192.168.1.20", K::wired), at("192.168.0.20", K::wireless),
        at("192.168.1.21", K::wired)},
       {"192.168.1.20", "192.168.0.20"}},
      {"a /20 is scanned as the /24 of its address",
       {at("172.25.240.1", K::virtualAdapter)},
       {"172.25.240.1"}},
      {"at most four, best ranked first",
       {at("10.0.1.2", K::wired), at("10.0.2.2", K::wired), at("10.8.0.2", K::tunnel),
        at("10.0.3.2", K::virtualAdapter), at("10.0.4.2", K::virtualAdapter),
        at("10.0.5.2", K::virtualAdapter)},
       {"10.0.1.2", "10.0.2.2", "10.0.3.2", "10.0.4.2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(scanHosts(c.ranked), c.hosts) << c.what;
}

}  // namespace
}  // namespace kivano
