#include "base/json_text.h"

#include <gtest/gtest.h>

namespace kivano {
namespace {

TEST(JsonText, EscapesWhatWouldBreakAPageOrAScript) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a<b>&c", R"("a\u003cb\u003e\u0026c")"},
      {"line\nbreak\t\"q\"\\", R"("line\nbreak\t\"q\"\\")"},
      {"\xE2\x80\xA8x\xE2\x80\xA9", R"("\u2028x\u2029")"},
      {"Türkçe ğüşıöç", "\"Türkçe ğüşıöç\""},
      {std::string("\x01z", 2), R"("\u0001z")"},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonQuote(c.in), c.out) << c.in;
}

// A TV's banner or installer output may hold any bytes; strict JSON readers reject a whole event
// over one byte that is not UTF-8. Each maximal ill-formed piece becomes one U+FFFD.
TEST(JsonText, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"device::Bad\xff\xfeName", "\"device::Bad" + r + r + "Name\""},
      {"\x80x", "\"" + r + "x\""},                         // a lone continuation byte
      {"a\xE2\x80", "\"a" + r + "\""},                     // cut short at the end
      {"\xE2\x80z\xE2\x80\xA9", "\"" + r + "z\\u2029\""},  // cut short before valid text
      {"\xC0\xAF", "\"" + r + r + "\""},                   // overlong form of "/"
      {"\xED\xA0\x80", "\"" + r + r + r + "\""},           // a UTF-16 surrogate
      {"\xF4\x90\x80\x80", "\"" + r + r + r + r + "\""},   // beyond U+10FFFF
      {"\xF0\x9F\x98\x80 \xC3\xBC \xEF\xBF\xBD", "\"\xF0\x9F\x98\x80 \xC3\xBC \xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonQuote(c.in), c.out) << c.in;
  EXPECT_EQ(toJson(Map{{"banner\xff", "x\xfe"}}), "{\"banner" + r + "\":\"x" + r + "\"}");
}

TEST(JsonText, MapsSortKeysRecordsKeepOrder) {
  Value tv = Record{{{"ip", "10.0.0.2"}, {"banner", "TV"}, {"duid", "1.0#x"}}};
  Value payload = Map{{"tvs", List{tv}}, {"localIp", ""}};
  EXPECT_EQ(toJson(payload),
            R"({"localIp":"","tvs":[{"ip":"10.0.0.2","banner":"TV","duid":"1.0#x"}]})");
  EXPECT_EQ(toJson(Map{{"ok", true}, {"percent", 45}, {"absent", nullptr}}),
            R"({"absent":null,"ok":true,"percent":45})");
}

TEST(JsonText, DefaultTextFormOfLogLines) {
  EXPECT_EQ(toText(Map{{"tvs", List{}}, {"localIp", "192.168.1.10"}}),
            "map[localIp:192.168.1.10 tvs:[]]");
  Value tv = Record{{{"ip", "a"}, {"banner", "b c"}, {"duid", "d"}}};
  EXPECT_EQ(toText(List{tv, tv}), "[{a b c d} {a b c d}]");
  EXPECT_EQ(toText(Map{{"ok", false}, {"percent", 7}}), "map[ok:false percent:7]");
}

}  // namespace
}  // namespace kivano
