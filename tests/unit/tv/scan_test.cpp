#include "tv/scan.h"

#include <gtest/gtest.h>

namespace kivano {
namespace {

TEST(ScanCandidates, EveryOtherHostOfTheSlash24) {
  const auto candidates = scanCandidates("192.168.1.10");
  ASSERT_EQ(candidates.size(), 253u);
  EXPECT_EQ(candidates.front(), "192.168.1.1");
  EXPECT_EQ(candidates[8], "192.168.1.9");
  EXPECT_EQ(candidates[9], "192.168.1.11");
  EXPECT_EQ(candidates.back(), "192.168.1.254");
}

TEST(ScanCandidates, OnlyTheTextUpToTheLastFullStopCounts) {
  EXPECT_TRUE(scanCandidates("").empty());
  EXPECT_TRUE(scanCandidates("localhost").empty());
  const auto odd = scanCandidates("10.0.0.x");
  EXPECT_EQ(odd.size(), 254u);  // the host itself is no candidate text
  EXPECT_EQ(odd.front(), "10.0.0.1");
}

}  // namespace
}  // namespace kivano
