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
