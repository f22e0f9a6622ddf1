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

// The installer's output arrives in pieces; after each one the last percentage of the whole output
// so far is reported again, also when a percentage spans pieces.
TEST(SdbText, InstallerPercentOverGrowingOutput) {
  struct Case {
    std::vector<std::string> pieces;
    std::vector<std::string> digits;  // reported after each piece, "" for none
  } cases[] = {
      {{"instal", "ling[4", "7]\n", "more"}, {"", "", "47", "47"}},
      {{"installinstalling[", "5]"}, {"", "5"}},
      {{"key[install_percent]", " \t", "\n", "val[4", "0]"}, {"", "", "", "", "40"}},
      {{"installing[10] installing[1", "x installing[2]"}, {"10", "2"}},
      {{"key[install_percent] va", "installing[3]"}, {"", "3"}},
      {{"kkey[install_percent]val[9]", "ikey[", "install_percent]val[8]"}, {"9", "9", "8"}},
      {{"installing[1]installing[", "]"}, {"1", "1"}},
  };
  for (const auto& c : cases) {
    InstallerPercentScanner scanner;
    std::string output;
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      output += c.pieces[i];
      auto found = scanner.update(output);
      EXPECT_EQ(found ? found->digits : "", c.digits[i]) << output;
      // Looking at the whole output at once gives the same answer.
      auto whole = lastInstallerPercent(output);
      EXPECT_EQ(whole ? whole->digits : "", c.digits[i]) << output;
    }
  }
}

// A TV that sends its output a byte at a time must not make each piece cost the whole output:
// the scanner's steps stay within a few per byte (looking at all of it again for every piece
// would take thousands per byte here).
TEST(SdbText, InstallerPercentCostStaysLinear) {
  const std::string padding(16 * 1024, ' ');
  std::string restarts;  // starts that fail late, each taken up again one byte on
  while (restarts.size() < padding.size()) restarts += "key[install_percenXinstallinX";
  for (const std::string& output :
       {"key[install_percent]" + padding + "val[50]", "installing[10]" + padding + "installing[3]",
        "installing[" + std::string(16 * 1024, '7'), restarts + "installing[9]"}) {
    InstallerPercentScanner scanner;
    std::optional<InstallerPercent> found;
    for (std::size_t n = 1; n <= output.size(); ++n) found = scanner.update({output.data(), n});
    EXPECT_LE(scanner.steps(), 3 * output.size()) << output.substr(0, 20);
    EXPECT_EQ(found.has_value(), !output.starts_with("installing[7")) << output.substr(0, 20);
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
