/*
 * Pins how a TV's JSON self-description becomes a TvInfo. The body must be exactly one JSON
 * object; after that no single field can make the parse fail, since a missing or badly typed one
 * just leaves its empty, zero or unknown value. Texts meant for display pass through
 * cleanInfoText, which drops control characters and limits the length, and describeTvInfo turns
 * the result into one log line. Most tests feed small bodies through the helpers withDevice and
 * parsed, and compare one field.
 */
#include "tv/tv_info.h"

#include <gtest/gtest.h>

namespace kivano {
namespace {

using namespace std::string_literals;

// What a 2021 set answered, shortened only in its identifiers.
const std::string kTypicalAnswer = R"({"id":"uuid:8c1b2d3e-0000-4000-8000-0123456789ab",)"
                                   R"("name":"Salon TV","type":"Samsung SmartTV",)"
                                   R"("version":"2.0.25","remote":"1.0",)"
                                   R"("uri":"http://192.168.1.40:8001/api/v2/",)"
                                   R"("isSupport":"{\"remote_available\":\"true\",)"
                                   R"(\"DMP_available\":\"true\"}\n",)"
                                   R"("device":{"type":"Samsung SmartTV","name":"Salon TV",)"
                                   R"("modelName":"UE55AU7000UXTK","model":"21_NIKEM_UHD",)"
                                   R"("OS":"Tizen","PowerState":"on","networkType":"wireless",)"
                                   R"("ip":"192.168.1.40","wifiMac":"70:2a:d5:00:00:01",)"
                                   R"("developerMode":"1","developerIP":"192.168.1.20",)"
                                   R"("duid":"uuid:8c1b2d3e-0000-4000-8000-0123456789ab",)"
                                   R"("firmwareVersion":"Unknown","countryCode":"TR",)"
                                   R"("Language":"tr_TR","description":"Samsung DTV RCR"}})";

// An answer of a Samsung set whose device object holds `members`.
std::string withDevice(const std::string& members) {
  // The top-level type already marks the set as a Samsung TV, so samsungTV is true for each body
  // built here, whatever the members say.
  return R"({"type":"Samsung SmartTV","device":{)" + members + "}}";
}

// A failed parse is reported with its body, and the caller then goes on with an empty TvInfo so
// that the remaining table rows still run. ASSERT_TRUE cannot be used here because it needs a
// function that returns void.
TvInfo parsed(const std::string& body) {
  auto info = parseTvInfo(body);
  EXPECT_TRUE(info) << body;
  return info.value_or(TvInfo{});
}

TEST(TvInfo, TypicalAnswer) {
  auto info = parseTvInfo(kTypicalAnswer);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->name, "Salon TV");
  EXPECT_EQ(info->modelName, "UE55AU7000UXTK");
  // Comes from the "21_" at the start of "model", not from the digits in modelName.
  EXPECT_EQ(info->modelYear, 2021);
  EXPECT_EQ(info->developerMode, DeveloperMode::on);
  EXPECT_EQ(info->developerIP, "192.168.1.20");
  EXPECT_EQ(info->powerState, "on");
  EXPECT_TRUE(info->samsungTV);
}

// The fallback to the top-level name depends on the cleaned text, not on whether the member
// exists: a device name of one control character cleans to nothing and gives way to "Top". If
// neither place has a usable string, the name stays empty and the parse still succeeds.
TEST(TvInfo, NameComesFromTheDeviceElseTheTopLevel) {
  struct Case {
    std::string body, name;
  } cases[] = {
      {R"({"name":"Top","device":{"name":"Device"}})", "Device"},
      {R"({"name":"Top","device":{}})", "Top"},
      {R"({"name":"Top","device":{"name":""}})", "Top"},        // nothing to show
      {R"({"name":"Top","device":{"name":"\u0007"}})", "Top"},  // nothing left once cleaned
      {R"({"name":"Top","device":{"name":5}})", "Top"},
      {R"({"name":"Top","device":"Device"})", "Top"},
      {R"({"name":"Top"})", "Top"},
      {R"({"name":["Top"],"device":null})", ""},
      {R"({})", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.body).name, c.name) << c.body;
}

// Only the exact strings "1" and "0" are understood. A number, a boolean or a string with a blank
// gives unknown rather than off, so callers can tell a set that said no from one that said nothing
// clear.
TEST(TvInfo, DeveloperMode) {
  struct Case {
    std::string member;
    DeveloperMode mode;
  } cases[] = {
      {R"("developerMode":"1")", DeveloperMode::on},
      {R"("developerMode":"0")", DeveloperMode::off},
      {R"("developerMode":"")", DeveloperMode::unknown},
      {R"("other":"1")", DeveloperMode::unknown},
      {R"("developerMode":"true")", DeveloperMode::unknown},
      {R"("developerMode":" 1")", DeveloperMode::unknown},
      {R"("developerMode":1)", DeveloperMode::unknown},
      {R"("developerMode":true)", DeveloperMode::unknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parsed(withDevice(c.member)).developerMode, c.mode) << c.member;
  }
  // Only the device's own field counts.
  EXPECT_EQ(parsed(R"({"developerMode":"1","device":{}})").developerMode, DeveloperMode::unknown);
}

// Kept only as four decimal parts of 0-255 with nothing around them. "0.0.0.0" is an address
// like any other here (callers judge it); a part with a leading zero is refused, since some
// readers take it as octal.
TEST(TvInfo, DeveloperIPIsKeptOnlyWhenDottedIPv4) {
  // Each refused row breaks one rule: a part above 255, too few or too many parts, an empty part,
  // a sign, a leading zero, or extra text such as a port or a trailing zero byte. A refused
  // address becomes the empty string, the same as a missing one, and the rest of the answer is
  // kept.
  struct Case {
    std::string member, ip;
  } cases[] = {
      {R"("developerIP":"192.168.1.20")", "192.168.1.20"},
      {R"("developerIP":"0.0.0.0")", "0.0.0.0"},
      {R"("developerIP":"255.255.255.255")", "255.255.255.255"},
      {R"("developerIP":"10.0.100.9")", "10.0.100.9"},
      {R"("developerIP":"")", ""},
      {R"("other":"1.2.3.4")", ""},
      {R"("developerIP":"999.1.1.1")", ""},
      {R"("developerIP":"1.2.3.256")", ""},
      {R"("developerIP":"1.2.3.1000")", ""},
      {R"("developerIP":"1.2.3")", ""},
      {R"("developerIP":"1.2.3.4.5")", ""},
      {R"("developerIP":"1.2.3.")", ""},
      {R"("developerIP":"1..3.4")", ""},
      {R"("developerIP":" 1.2.3.4")", ""},
      {R"("developerIP":"1.2.3.4 ")", ""},
      {R"("developerIP":"1.2.3.4\n")", ""},
      {R"("developerIP":"1.2.3.4\u0000")", ""},
      {R"("developerIP":"+1.2.3.4")", ""},
      {R"("developerIP":"1.2.3.-4")", ""},
      {R"("developerIP":"01.2.3.4")", ""},
      {R"("developerIP":"1.2.3.04")", ""},
      {R"("developerIP":"0x1.2.3.4")", ""},
      {R"("developerIP":"１.2.3.4")", ""},  // full-width digit
      {R"("developerIP":"1.2.3.4:26101")", ""},
      {R"("developerIP":"<b>1.2.3.4</b>")", ""},
      {R"("developerIP":"::1")", ""},
      {R"("developerIP":16909060)", ""},
      {R"("developerIP":["1.2.3.4"])", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(withDevice(c.member)).developerIP, c.ip) << c.member;
}

// Exactly two ASCII digits followed by an underscore are needed, and 2000 is added to them: "21_"
// gives 2021. There is no turn of the century, so "99_" gives 2099. In "211_X" the third character
// is a digit instead of the underscore, which gives 0, the value for an unknown year.
TEST(TvInfo, ModelYearFromTheModelsLeadingDigits) {
  struct Case {
    std::string member;
    int year;
  } cases[] = {
      {R"("model":"21_NIKEM_UHD")", 2021},
      {R"("model":"16_HAWKM_UHD")", 2016},
      {R"("model":"00_X")", 2000},
      {R"("model":"99_")", 2099},
      {R"("model":"2_X")", 0},
      {R"("model":"ab_")", 0},
      {R"("model":"21")", 0},
      {R"("model":"21X")", 0},
      {R"("model":"211_X")", 0},
      {R"("model":" 21_X")", 0},
      {R"("model":"２１_X")", 0},  // full-width digits
      {R"("model":"")", 0},
      {R"("other":"21_X")", 0},
      {R"("model":21)", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(withDevice(c.member)).modelYear, c.year) << c.member;
}

// One match is enough: the type at the top level, the type in the device, or the device's OS. The
// comparison is exact, so another letter case or a trailing blank does not match, and a device
// member that is no object does not spoil a matching top-level type.
TEST(TvInfo, SamsungTVByTypeOrOS) {
  struct Case {
    std::string body;
    bool samsung;
  } cases[] = {
      {R"({"type":"Samsung SmartTV"})", true},
      {R"({"device":{"type":"Samsung SmartTV"}})", true},
      {R"({"device":{"OS":"Tizen"}})", true},
      {R"({"type":"Samsung SmartTV","device":"x"})", true},
      {R"({})", false},
      {R"({"type":"samsung smarttv"})", false},
      {R"({"type":"Samsung SmartTV "})", false},
      {R"({"device":{"OS":"tizen"}})", false},
      {R"({"OS":"Tizen"})", false},  // the OS counts in the device only
      {R"({"type":["Samsung SmartTV"]})", false},
      // Another device's self-description: a media server answers with its own JSON.
      {R"({"name":"NAS","type":"MediaServer","device":{"name":"NAS","OS":"Linux"}})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.body).samsungTV, c.samsung) << c.body;
}

// Nearly every field has the wrong JSON type at once, which shows that they fail separately: the
// parse itself succeeds and each field keeps its default. Reading a number as if it were a string
// must neither throw nor reject the whole answer.
TEST(TvInfo, FieldsOfAnotherTypeCountAsMissing) {
  auto info =
      parseTvInfo(R"({"name":{"x":1},"type":7,"device":{"name":5,"modelName":null,"model":21,)"
                  R"("developerMode":1,"developerIP":[1,2,3,4],"PowerState":{},"OS":false}})");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->name, "");
  EXPECT_EQ(info->modelName, "");
  EXPECT_EQ(info->modelYear, 0);
  EXPECT_EQ(info->developerMode, DeveloperMode::unknown);
  EXPECT_EQ(info->developerIP, "");
  EXPECT_EQ(info->powerState, "");
  EXPECT_FALSE(info->samsungTV);
}

TEST(TvInfo, StandbyAndTheFieldsAreCleaned) {
  auto info = parseTvInfo(
      withDevice(R"("name":"\u202eVT nolaS","modelName":"UE55\tAU7000","PowerState":"standby\n")"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->name, "VT nolaS");
  EXPECT_EQ(info->modelName, "UE55AU7000");
  EXPECT_EQ(info->powerState, "standby");
}

// The log's line says what the TV told of itself, and leaves out what it did not say.
TEST(TvInfo, DescribedForTheLog) {
  // Two rows show gaps being filled instead of left out: a known year without a model name is
  // written as "model ? (2019)", and developer mode that is on without an address as "on for
  // nobody". Name, model and power vanish from the line when they are empty.
  const struct {
    std::string body;
    std::string line;
  } cases[] = {
      {kTypicalAnswer,
       "name \"Salon TV\", model UE55AU7000UXTK (2021), Samsung TV, developer mode on for "
       "192.168.1.20, power on"},
      {withDevice(R"("developerMode":"0")"), "Samsung TV, developer mode off"},
      {withDevice(R"("developerMode":"1","developerIP":"0.0.0.0")"),
       "Samsung TV, developer mode on for 0.0.0.0"},
      {withDevice(R"("developerMode":"1","model":"19_MUSEL")"),
       "model ? (2019), Samsung TV, developer mode on for nobody"},
      {R"({"name":"router"})", "name \"router\", not a Samsung TV, developer mode not said"},
  };
  for (const auto& c : cases) EXPECT_EQ(describeTvInfo(parsed(c.body)), c.line) << c.body;
}

TEST(TvInfo, OnlyOneJSONObjectIsAnAnswer) {
  // Inside the object this makes 41 levels and is refused, while the 20 brackets further down make
  // 21 and pass, so the depth limit lies between the two.
  const std::string deep = std::string(40, '[') + std::string(40, ']');
  const std::string bodies[] = {
      "",
      "   ",
      "not json",
      "[]",
      "[" + kTypicalAnswer + "]",
      R"("Salon TV")",
      "null",
      "42",
      "<!DOCTYPE html><html><body>It works!</body></html>",
      kTypicalAnswer + "x",             // junk after the object
      kTypicalAnswer + kTypicalAnswer,  // two objects
      kTypicalAnswer.substr(0, 200),    // cut short
      "\xEF\xBB\xBF" + kTypicalAnswer,  // a byte order mark is no JSON
      "{\"name\":\"Salon\xff TV\"}",    // bytes that are not UTF-8
      "{\"name\":\"Salon\xc0\xaf TV\"}",
      R"({"name":"Salon TV",})",  // trailing comma
      R"({"name":"Salon TV"/*x*/})",
      R"({"junk":)" + deep + "}",  // nested beyond the depth limit
  };
  // A refusal is an empty optional, which keeps it apart from an accepted answer with no known
  // fields, such as {}.
  for (const auto& body : bodies) EXPECT_FALSE(parseTvInfo(body)) << body;

  // Nested junk within the limit and unknown members do not stand in the way.
  const std::string shallow = std::string(20, '[') + std::string(20, ']');
  auto info =
      parseTvInfo(R"({"junk":)" + shallow + R"(,"device":{"name":"Salon TV","x":{"y":[{}]}}})");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->name, "Salon TV");
  EXPECT_TRUE(parseTvInfo(" \r\n" + kTypicalAnswer + "\n"));  // white space around it is fine
}

// Control characters and direction marks are removed without a replacement, while broken UTF-8 is
// made visible as U+FFFD. Markup is left as it is, so whoever shows the text must treat it as
// plain text. The range of removed C1 controls ends at U+009F; U+00A0, the very next character,
// stays.
TEST(TvInfo, CleanInfoText) {
  const std::string turkish = "Çağşıöü İı";
  struct Case {
    std::string text, clean;
  } cases[] = {
      {"Salon TV", "Salon TV"},
      {"", ""},
      {"Salon\tTV\r\n", "SalonTV"},
      {"a\0b"s, "ab"},
      {"\x1b[31mRed", "[31mRed"},
      {"a\x7f-", "a-"},
      {"a\u0080b\u0085c\u009Fd", "abcd"},                                // C1
      {"\u00A0a", "\u00A0a"},                                            // a no-break space stays
      {"\u202Eevil\u202C", "evil"},                                      // RLO, PDF
      {"\u200Ea\u200F", "a"},                                            // LRM, RLM
      {"\u202A\u202B\u202Da", "a"},                                      // LRE, RLE, LRO
      {"\u2066\u2067\u2068a\u2069", "a"},                                // isolates
      {"\u061Ca", "a"},                                                  // ALM
      {"\u200Da", "\u200Da"},                                            // a joiner is no control
      {"<img src=x onerror=alert(1)>", "<img src=x onerror=alert(1)>"},  // text, not markup
      {"&lt;b&gt;", "&lt;b&gt;"},
      {turkish, turkish},
      // Bytes that are not UTF-8 (never out of the JSON parser) stand as U+FFFD each.
      {"a\xff-", "a\uFFFD-"},
      {"ab\xc5", "ab\uFFFD"},
      {"\xc0\xaf", "\uFFFD\uFFFD"},                      // an overlong "/"
      {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\U0001F4FA TV", "\U0001F4FA TV"},
  };
  // A broken sequence gives one U+FFFD for each byte, not one for the whole: the three bytes of
  // the surrogate become three marks.
  for (const auto& c : cases) EXPECT_EQ(cleanInfoText(c.text), c.clean) << c.text;
}

// The limit counts the code points that are kept. Seventy "ş" are 140 bytes and are cut to 64
// letters, which is 128 bytes; a cut by bytes could end in the middle of a letter and leave
// invalid UTF-8.
TEST(TvInfo, CleanInfoTextCutsAt64CharactersNeverInsideOne) {
  auto repeat = [](const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
  };
  // With 63 letters in front, the next character takes the last place whatever its size: the
  // four-byte emoji is kept whole, giving 67 bytes, and the "b" after it is dropped.
  const std::string a63(63, 'a');
  struct Case {
    std::string text, clean;
  } cases[] = {
      {std::string(64, 'a'), std::string(64, 'a')},
      {std::string(65, 'a'), std::string(64, 'a')},
      {repeat("ş", 70), repeat("ş", 64)},  // 128 bytes: counted in letters, not bytes
      {a63 + "ğü", a63 + "ğ"},
      {a63 + "\U0001F4FAb", a63 + "\U0001F4FA"},
      // Removed characters do not count.
      {repeat("a\t", 64) + "b", std::string(64, 'a')},
      {repeat("\u202E", 100) + std::string(64, 'i') + "x", std::string(64, 'i')},
  };
  // In the "a\t" row the 64 tabs go first, the 64 letters then fill the limit exactly, and the
  // final "b" is the 65th.
  for (const auto& c : cases) EXPECT_EQ(cleanInfoText(c.text), c.clean) << c.text;

  // A long name in the answer is cut the same way.
  auto info = parseTvInfo(withDevice(R"("name":")" + repeat("İ", 80) + R"(")"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->name, repeat("İ", 64));
}

}  // namespace
}  // namespace kivano
