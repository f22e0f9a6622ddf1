#include "base/percent_decoding.h"

#include <gtest/gtest.h>

namespace kivano {
namespace {

// The two forms differ only in "+": a blank in a query component, itself in a path. A broken
// escape is refused by both, wherever it stands.
TEST(PercentDecoding, PathAndQueryComponent) {
  struct Case {
    std::string_view text;
    std::optional<std::string> path, query;
  } cases[] = {
      {"", "", ""},
      {"plain", "plain", "plain"},
      {"a+b", "a+b", "a b"},
      {"%2B+%2b", "+++", "+ +"},
      {"%20", " ", " "},
      {"/Kivano%53amsung%2ewgt", "/KivanoSamsung.wgt", "/KivanoSamsung.wgt"},
      {"%e2%9C%93", "\xe2\x9c\x93", "\xe2\x9c\x93"},
      {"%00", std::string(1, '\0'), std::string(1, '\0')},
      {"%25", "%", "%"},
      {"%2541", "%41", "%41"},  // decoded once only
      {"100%", std::nullopt, std::nullopt},
      {"%4", std::nullopt, std::nullopt},
      {"%g0", std::nullopt, std::nullopt},
      {"%0g", std::nullopt, std::nullopt},
      {"ok%zzok", std::nullopt, std::nullopt},
      {"a+%", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodePercentEscapes(c.text), c.path) << c.text;
    EXPECT_EQ(decodeQueryComponent(c.text), c.query) << c.text;
  }
}

}  // namespace
}  // namespace kivano
