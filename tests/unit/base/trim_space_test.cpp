#include "base/trim_space.h"

#include <gtest/gtest.h>

namespace kivano {
namespace {

TEST(TrimSpace, TakesTheSixAsciiBlanksFromBothEndsAndNothingElse) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"\r\n  1.0#AbC \t\r\n", "1.0#AbC"},
      {"a b", "a b"},                                                // blanks inside stay
      {std::string_view("\0x\0", 3), std::string_view("\0x\0", 3)},  // a zero byte is no blank
      {"\xC2\xA0name\xC2\xA0", "\xC2\xA0name\xC2\xA0"},              // nor is a no-break space
      {"x", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(trimSpace(c.in), c.out) << c.in;
  static_assert(trimSpace("  x ") == "x");
}

}  // namespace
}  // namespace kivano
