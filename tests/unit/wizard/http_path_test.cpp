#include "wizard/http_path.h"

#include <gtest/gtest.h>

namespace kivano {
namespace {

TEST(HttpPath, CleanFormOfRequestPaths) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"/", "/"},
      {"/guide.html", "/guide.html"},
      {"/poster/", "/poster/"},
      {"//guide.html", "/guide.html"},
      {"/poster//a.svg", "/poster/a.svg"},
      {"/./x", "/x"},
      {"/poster/../KivanoSamsung.wgt", "/KivanoSamsung.wgt"},
      {"/../../etc/passwd", "/etc/passwd"},
      {"/a/b/..", "/a"},
      {"/a/.", "/a"},
      {"/a/./", "/a/"},
      {"/..", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanPath(c.in), c.out) << c.in;
}

TEST(HttpPath, PercentDecoding) {
  EXPECT_EQ(decodePath("/Kivano%53amsung%2ewgt"), "/KivanoSamsung.wgt");
  EXPECT_EQ(decodePath("/a%2Fb"), "/a/b");
  EXPECT_EQ(decodePath("/%zz"), std::nullopt);
  EXPECT_EQ(decodePath("/%4"), std::nullopt);
  EXPECT_EQ(decodePath("/%"), std::nullopt);
}

}  // namespace
}  // namespace kivano
