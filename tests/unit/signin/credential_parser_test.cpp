// Credential parsing: the callback text as the listener builds it (request target, "&", body).
#include "signin/credential_parser.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "base/percent_decoding.h"

namespace kivano {
namespace {

// Without a value in `expected`, the text must be refused as a whole. `name` becomes the last part
// of the gtest name, so it has to be unique and made of letters, digits or underscores.
struct ParseCase {
  const char* name;
  std::string text;
  std::optional<SamsungAuth> expected;
};

// The optional return type lets a call stand in the table beside std::nullopt. All three arguments
// are strings, so a swapped pair still compiles; the order is token, user, e-mail.
std::optional<SamsungAuth> auth(std::string token, std::string user, std::string email) {
  return SamsungAuth{std::move(token), std::move(user), std::move(email)};
}

class ParseAuthTest : public testing::TestWithParam<ParseCase> {};

// Presence is compared first, with an ASSERT, because the member checks dereference both
// optionals. Once both are known to agree, an empty `got` means a refusal that was expected, and
// the test is done.
TEST_P(ParseAuthTest, YieldsExpectedCredentials) {
  const auto& c = GetParam();
  auto got = parseAuth(c.text);
  ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
  if (!got) return;
  EXPECT_EQ(got->AccessToken, c.expected->AccessToken);
  EXPECT_EQ(got->UserID, c.expected->UserID);
  EXPECT_EQ(got->Email, c.expected->Email);
}

// Decoding comes before the search for values: "access_token=a+b" turns into "a b", and the blank
// ends the value at "a". One broken escape anywhere leaves the whole text raw, so "rate=100%"
// keeps the token as "a%2Fb". A JSON object counts only when it supplies the credentials itself:
// with an empty token in it, both values come from the pairs ("qt" and "qu", not "ju"). The key
// "email" is read in JSON only. A token and a user ID are required, while a missing e-mail gives
// an empty string.
const ParseCase kParseCases[] = {
    {"Empty", "", std::nullopt},
    {"NothingUsable", "/favicon.ico&", std::nullopt},
    {"QueryForm", "/signin/callback?access_token=tok1&userId=u1&inputEmailID=a%40b.com&",
     auth("tok1", "u1", "a@b.com")},
    {"FormBody", "/signin/callback&access_token=tok1&userId=u1&inputEmailID=a%40b.com",
     auth("tok1", "u1", "a@b.com")},
    {"QueryAndBodyTogether", "/cb?access_token=tok1&x=1&userId=u1", auth("tok1", "u1", "")},
    {"UserIdFallback", "/cb?access_token=t&user_id=u2&", auth("t", "u2", "")},
    {"UserIdWinsOverFallback", "/cb?user_id=u2&userId=u1&access_token=t&", auth("t", "u1", "")},
    {"PairFormReadsOnlyInputEmailID", "/cb?access_token=t&userId=u&email=e%40x.com&",
     auth("t", "u", "")},
    {"MissingUserId", "/cb?access_token=t&inputEmailID=e&", std::nullopt},
    {"EmptyAccessToken", "/cb?access_token=&userId=u&", std::nullopt},
    {"ValueEndsAtQuoteBlankOrLineBreak", "/cb&access_token=t1'x&userId=u1\"y\r\ninputEmailID=e z",
     auth("t1", "u1", "e")},
    {"PlusDecodesToBlankThatEndsTheValue", "/cb?access_token=a+b&userId=u&", auth("a", "u", "")},
    {"PlainSubstringSearch", "/cb?xaccess_token=t&myuserId=u&", auth("t", "u", "")},
    {"PercentDecoded", "/cb?access_token=a%2Fb%3D&userId=u&", auth("a/b=", "u", "")},
    {"StrayPercentKeepsTextUndecoded", "/cb?access_token=a%2Fb&userId=u&rate=100%&",
     auth("a%2Fb", "u", "")},
    {"BadHexKeepsTextUndecoded", "/cb?access_token=a%2Fb&userId=u%zz&", auth("a%2Fb", "u%zz", "")},
    {"JsonBody", R"(/signin/callback&{"access_token":"t","userId":"u","inputEmailID":"e@x.com"})",
     auth("t", "u", "e@x.com")},
    {"JsonUserIdFallbackWithoutEmail", R"(/cb&{"access_token":"t","user_id":"u"})",
     auth("t", "u", "")},
    {"JsonEmailFallback", R"(/cb&{"access_token":"t","userId":"u","email":"e@x.com"})",
     auth("t", "u", "e@x.com")},
    {"JsonInputEmailIdFirst",
     R"(/cb&{"access_token":"t","userId":"u","email":"b@x","inputEmailID":"a@x"})",
     auth("t", "u", "a@x")},
    {"JsonValuesTrimmedAndNullSkipped",
     R"(/cb&{"access_token":"  t ","userId":null,"user_id":" u ","inputEmailID":"  "})",
     auth("t", "u", "")},
    {"JsonNumericUserIdInExponentForm", R"(/cb&{"access_token":"t","userId":1234567})",
     auth("t", "1.234567e+06", "")},
    {"JsonSmallNumberStaysPlain", R"(/cb&{"access_token":"t","userId":4711})",
     auth("t", "4711", "")},
    {"PercentEncodedJsonInQuery",
     "/cb?data=%7B%22access_token%22%3A%22t%22%2C%22userId%22%3A%22u%22%7D&", auth("t", "u", "")},
    {"JsonWithoutTokenFallsBackToPairs",
     R"(/cb?access_token=qt&userId=qu&{"access_token":"","userId":"ju"})", auth("qt", "qu", "")},
    {"TwoJsonObjectsOnlyPairsCount",
     R"(/cb?access_token=qt&userId=qu&{"access_token":"a","userId":"b"} {"x":1})",
     auth("qt", "qu", "")},
    {"TwoJsonObjectsWithoutPairs", R"(/cb&{"access_token":"a","userId":"b"} {"x":1})",
     std::nullopt},
    {"BracesInWrongOrder", "/cb?x=}&access_token=t&userId=u&y={", auth("t", "u", "")},
    {"InvalidJsonFallsBack", R"(/cb?access_token=t&userId=u&{"access_token":)", auth("t", "u", "")},
};

// Naming each instance after its case makes a failure or a --gtest_filter show the form of the
// text instead of an index.
INSTANTIATE_TEST_SUITE_P(Forms, ParseAuthTest, testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The key counts only with "=" right behind it, so "key only" gives nothing, and "notk=1&k=2"
// gives "1" because "k=" is first found inside "notk=". A blank ends the value, so a leading one
// leaves it empty; a tab does not end it and is trimmed off, as "\tpadded\t" shows.
TEST(ExtractParam, FirstOccurrenceUpToTheFirstStopCharacter) {
  struct Case {
    std::string_view text, key, expected;
  } cases[] = {
      {"a=1&a=2", "a", "1"}, {"x=\tpadded\t&y", "x", "padded"},
      {"x= lead", "x", ""},  {"k=v", "k", "v"},
      {"k=", "k", ""},       {"key only", "key", ""},
      {"k=a\nb", "k", "a"},  {"notk=1&k=2", "k", "1"},  // a plain substring search
  };
  for (const auto& c : cases) EXPECT_EQ(extractParam(c.text, c.key), c.expected) << c.text;
}

TEST(JsonString, TextOfEachKind) {
  // `auto` without a reference gives `object` a value of its own; the parsed value is a temporary
  // that is gone after this statement.
  auto object = boost::json::parse(
                    R"({"s":" x ","t":true,"f":false,"n":null,"e":"","a":[1,"b"],"o":{"k":2}})")
                    .as_object();
  EXPECT_EQ(jsonString(object, {"s"}), "x");
  EXPECT_EQ(jsonString(object, {"t"}), "true");
  EXPECT_EQ(jsonString(object, {"f"}), "false");
  // Null, an empty string and a missing key all count as no text, and with no key left the result
  // is empty.
  EXPECT_EQ(jsonString(object, {"n", "e", "missing"}), "");
  // The keys are tried in the order given: "n" and "e" have no text, so "s" supplies it, trimmed.
  // The fallback from userId to user_id in JSON rests on this order.
  EXPECT_EQ(jsonString(object, {"n", "e", "s"}), "x");
  // Arrays and objects come back as compact JSON text rather than as empty.
  EXPECT_EQ(jsonString(object, {"a"}), R"([1,"b"])");
  EXPECT_EQ(jsonString(object, {"o"}), R"({"k":2})");
}

// The pairs around each switch mark the range of the plain form: 999999 stays plain and 1e6 does
// not, 0.0001 stays plain and 0.00001 does not. The exponent carries a sign and at least two
// digits. A third needs 16 digits to read back as the same double. This is the form in which a
// numeric userId of 1234567 is expected above.
TEST(ShortestGeneral, SwitchesToExponentFormOutsideTheUsualRange) {
  struct Case {
    double value;
    const char* expected;
  } cases[] = {
      {0, "0"},
      {4711, "4711"},
      {999999, "999999"},
      {1e6, "1e+06"},
      {1234567, "1.234567e+06"},
      {123456.5, "123456.5"},
      {-2.5, "-2.5"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1.0 / 3, "0.3333333333333333"},
      {1e21, "1e+21"},
      {12345678901234567890.0, "1.2345678901234567e+19"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortestGeneral(c.value), c.expected) << c.expected;
}

// A "+" is a blank, while an escaped one ("%2b") stays a plus, and hex digits count in either
// case. Escapes yield single bytes, so three of them make up one UTF-8 character.
TEST(QueryComponent, DecodesPlusAndPercentAndRefusesBrokenEscapes) {
  EXPECT_EQ(decodeQueryComponent("a+b%20c%2b"), "a b c+");
  EXPECT_EQ(decodeQueryComponent("%e2%9C%93"), "\xe2\x9c\x93");
  // A percent sign at the end, with one digit, or with a non-hex digit gives no value at all, not
  // a partly decoded text.
  EXPECT_FALSE(decodeQueryComponent("100%"));
  EXPECT_FALSE(decodeQueryComponent("%4"));
  EXPECT_FALSE(decodeQueryComponent("%g0"));
}

}  // namespace
}  // namespace kivano
