/*
 * Checks that concat joins pieces in order and keeps embedded zero bytes.
 */
#include "base/concat.h"

#include <gtest/gtest.h>

namespace kivano {
namespace {

TEST(Concat, KeepsOrderAndZeroBytes) {
  EXPECT_EQ(concat({"ab", std::string_view("\0c", 2), "", "d"}), std::string("ab\0cd", 5));
  EXPECT_EQ(concat({}), "");
}

}  // namespace
}  // namespace kivano
