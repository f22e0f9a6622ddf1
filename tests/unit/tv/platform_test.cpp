/*
 * Pins how Tizen versions and TV model years relate. Version texts are compared number by number,
 * a set's version comes from its capability list or else from its model year, and a reverse search
 * finds the first year that is new enough for a package. Unknown is an empty text or the year 0.
 */
#include "tv/platform.h"

#include <gtest/gtest.h>

namespace kivano {
namespace {

// Parts compare as numbers and a missing part counts as 0: 5.5 is below 5.10 because 5 < 10, while
// 5 equals 5.0.
TEST(Platform, VersionsCompareByTheirNumbers) {
  struct Case {
    const char* version;
    const char* required;
    bool below;
  } cases[] = {
      {"4.0", "5.0", true},
      {"5.0", "5.0", false},
      {"5", "5.0", false},
      {"4.9.9", "5", true},
      {"10.0", "9.0", false},
      {"5.5", "5.10", true},
      {"6.5", "5.0", false},
      {"2.3", "2.4", true},
      {"05.0", "5.0", false},
      // Anything that is no version is never below: unknown goes on as before.
      {"", "5.0", false},
      {"4.0", "", false},
      {"4.0b", "5.0", false},
      {"4..0", "5.0", false},
      {".4", "5.0", false},
      {"4.0.", "5.0", false},
      {"-4.0", "5.0", false},
      {"1.2.3.4.5", "5.0", false},
      {"99999999999", "5.0", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(versionBelow(c.version, c.required), c.below) << c.version << " < " << c.required;
  }
}

TEST(Platform, TheCapabilityListSaysItOrTheModelYearSuggestsIt) {
  EXPECT_EQ(platformFromCapabilities({{"platform_version", "4.0"}, {"sdk_toolpath", "/x"}}), "4.0");
  EXPECT_EQ(platformFromCapabilities({{"sdk_toolpath", "/x"}}), "");
  EXPECT_EQ(platformFromCapabilities({{"platform_version", "Tizen 4"}}), "");

  const std::pair<int, const char*> years[] = {
      {2015, "2.3"},
      {2016, "2.4"},
      {2017, "3.0"},
      {2018, "4.0"},
      {2019, "5.0"},
      {2020, "5.5"},
      {2021, "6.0"},
      {2022, "6.5"},
      {2023, "7.0"},
      {2024, "8.0"},
      {2025, "9.0"},
      // Unknown, before the first Tizen sets, and newer than any named.
      {0, ""},
      {2014, ""},
      {2026, ""},
  };
  for (const auto& [year, version] : years) EXPECT_EQ(platformOfModelYear(year), version) << year;

  // What the TV said wins over its year.
  EXPECT_EQ(platformOf("5.5", 2018), "5.5");
  EXPECT_EQ(platformOf("", 2018), "4.0");
  EXPECT_EQ(platformOf("", 0), "");
}

TEST(Platform, TheFirstModelYearThatTakesAPackage) {
  EXPECT_EQ(firstModelYearWith("5.0"), 2019);
  EXPECT_EQ(firstModelYearWith("5.5"), 2020);
  // No year has 5.1 itself: 2019 has 5.0, which is below it, so 2020 with 5.5 is the first.
  EXPECT_EQ(firstModelYearWith("5.1"), 2020);
  EXPECT_EQ(firstModelYearWith("2.3"), 2015);
  EXPECT_EQ(firstModelYearWith("1.0"), 2015);
  EXPECT_EQ(firstModelYearWith("10.0"), 0);
  // versionBelow puts nothing below an empty text, so a search by it alone would stop at 2015; an
  // empty requirement must give 0.
  EXPECT_EQ(firstModelYearWith(""), 0);
}

}  // namespace
}  // namespace kivano
