/*
 * Checks that describeException returns what() for standard exceptions and one fixed Turkish
 * sentence for other thrown values, whether a plain int or a class unrelated to std::exception.
 */
#include "base/exception_text.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace kivano {
namespace {

struct NotAStandardException {};

TEST(DescribeException, StandardTextOrAGenericSentence) {
  EXPECT_EQ(describeException(std::make_exception_ptr(std::runtime_error("disk on fire"))),
            "disk on fire");
  EXPECT_EQ(describeException(std::make_exception_ptr(std::bad_alloc())), "std::bad_alloc");
  EXPECT_EQ(describeException(std::make_exception_ptr(42)), "Tanınmayan bir hata oluştu.");
  EXPECT_EQ(describeException(std::make_exception_ptr(NotAStandardException{})),
            "Tanınmayan bir hata oluştu.");
}

}  // namespace
}  // namespace kivano
