#include "tv/text.h"

#include <gtest/gtest.h>

namespace kivano {
namespace {

using namespace std::string_literals;

TEST(SdbText, CleanBanner) {
  struct Case {
    std::string payload, name;
  } cases[] = {
      {"device::QE55Q80T\0"s, "QE55Q80T"},
      {"", "Samsung Tizen TV"},
      {"device::", "Samsung Tizen TV"},
      {"device::\0\0"s, "Samsung Tizen TV"},
      {"Samsung\0Smart\0TV\0"s, "Samsung Smart TV"},
      {"  device:: Living room  ", "Living room"},
      {"Device::x", "Device::x"},  // the prefix is case-sensitive
  };
  for (const auto& c : cases) EXPECT_EQ(cleanBanner(c.payload), c.name) << c.payload;
}

TEST(SdbText, DuidPatternMatchesWholeLinesOnly) {
  EXPECT_TRUE(matchesDuidPattern("1.0#AbC+/=_-"));
  EXPECT_TRUE(matchesDuidPattern("12.345#x"));
  for (const char* line :
       {"", "1.0#", "1#abc", ".0#abc", "1.#abc", "1.0#ab c", "x1.0#abc", "1.0#abc!", "1.0abc"}) {
    EXPECT_FALSE(matchesDuidPattern(line)) << line;
  }
  // A very long DUID line is matched without deep recursion.
  EXPECT_TRUE(matchesDuidPattern("1.0#" + std::string(1 << 20, 'A')));
}

TEST(SdbText, SanitizeDuid) {
  struct Case {
    std::string output, duid;
  } cases[] = {
      {"1.0#AbC+/=_-", "1.0#AbC+/=_-"},                   // short but matches
      {"ABCDEFGHIJKLMNOP\n1.0#abc", "ABCDEFGHIJKLMNOP"},  // first long line wins
      {"abc\nde", "abc\nde"},                             // nothing qualifies
      {"Error: x", "Error: x"},                           //
      {"  \r\nxx\n 1.0#AB\0CD \r\n"s, "1.0#ABCD"},        // zero bytes, CR, blanks
      {"ab\r\ncd", "ab\r\ncd"},                           // CR kept in the fallback
      {"\0 shortline \0"s, "shortline"},                  //
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitizeDUID(c.output), c.duid) << c.output;
}

TEST(SdbText, SecondDuidServiceIsAskedOnEmptyOrErrorOutput) {
  EXPECT_TRUE(needsSecondDuidService(""));
  EXPECT_TRUE(needsSecondDuidService("sh: getduid: not found"));
  EXPECT_TRUE(needsSecondDuidService("some error here"));
  EXPECT_FALSE(needsSecondDuidService("Error: x"));  // case-sensitive
  EXPECT_FALSE(needsSecondDuidService("1.0#abc"));
}

TEST(SdbText, ParseCapabilities) {
  const Capabilities parsed = parseCapabilities(
      "\x01\x02"
      "sdk_toolpath:/opt/usr/apps/tmp\n"
      ":skipped\n"
      "no colon here\n"
      "k:\n"
      " spaced key : v\0\0\r\n"
      "dup:1\ndup:2\n"
      "url:http://x:1"s);
  const Capabilities expected = {{"sdk_toolpath", "/opt/usr/apps/tmp"},
                                 {"k", ""},
                                 {"spaced key", "v"},
                                 {"dup", "2"},
                                 {"url", "http://x:1"}};
  EXPECT_EQ(parsed, expected);
  // Two printable leading bytes stay; one control byte among the first two drops both.
  EXPECT_EQ(parseCapabilities("ab:c"), (Capabilities{{"ab", "c"}}));
  EXPECT_EQ(parseCapabilities("a\x05k:v"), (Capabilities{{"k", "v"}}));
  EXPECT_TRUE(parseCapabilities("").empty());
}

TEST(SdbText, ToolDirectoryAndPackagePath) {
  struct Case {
    std::string toolpath, path;
  } cases[] = {
      {"", "/home/owner/share/tmp/sdk_tools/tmp/KivanoSamsung.wgt"},
      {"/opt/usr/apps/tmp/", "/opt/usr/apps/tmp/tmp/KivanoSamsung.wgt"},
      {"/x//", "/x//tmp/KivanoSamsung.wgt"},  // only one slash is dropped
      {"/", "/tmp/KivanoSamsung.wgt"},
      {"relative/dir", "/home/owner/share/tmp/sdk_tools/tmp/KivanoSamsung.wgt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(remotePackagePath(toolDirectory(c.toolpath)), c.path) << c.toolpath;
  }
}

TEST(SdbText, PushBlockSizeIsClamped) {
  EXPECT_EQ(pushBlockSize(1048576), 262144u);
  EXPECT_EQ(pushBlockSize(1000), 4096u);
  EXPECT_EQ(pushBlockSize(0), 4096u);
  EXPECT_EQ(pushBlockSize(65536), 65536u);
}

TEST(SdbText, LastInstallerPercent) {
  struct Case {
    std::string output;
    int percent;
    std::string digits;
  } cases[] = {
      {"key[install_percent] val[40]", 82, "40"},
      {"installing[100]", 93, "100"},
      {"installing[10] ... key[install_percent]\t\n val[60] ...", 85, "60"},
      {"key[install_percent] val[60] installing[007]", 76, "007"},
      {"installing[250]", 120, "250"},  // not limited
      {"installing[12", 0, ""},
      {"installing[] key[install_percent]val[] key[install_percent] x val[3]", 0, ""},
      {"nothing", 0, ""},
      {"installing[99999999999999999999999]", 0, ""},  // does not fit
  };
  for (const auto& c : cases) {
    auto found = lastInstallerPercent(c.output);
    if (c.digits.empty()) {
      EXPECT_FALSE(found) << c.output;
      continue;
    }
    ASSERT_TRUE(found) << c.output;
    EXPECT_EQ(found->percent, c.percent) << c.output;
    EXPECT_EQ(found->digits, c.digits) << c.output;
  }
}

TEST(SdbText, InstallSuccessMarkers) {
  for (const char* ok : {"x install completed y", "key[end] val[ok]", "end[ok]"}) {
    EXPECT_TRUE(isInstallOK(ok)) << ok;
  }
  for (const char* bad : {"", "Install Completed", "val[fail]", "end[OK]"}) {
    EXPECT_FALSE(isInstallOK(bad)) << bad;
  }
}

}  // namespace
}  // namespace kivano
