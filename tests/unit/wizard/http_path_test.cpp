/*
 * Checks three steps on request paths: reducing a path to its clean form, decoding percent
 * escapes, and building the Location header that redirects to a clean path. Decoding reports a
 * malformed escape as no value, whereas the other two give a path for each input tested.
 */
#include "wizard/http_path.h"

#include <gtest/gtest.h>

#include "base/percent_decoding.h"

namespace kivano {
namespace {

// A ".." removes the segment before it and at the root has nothing to remove, so the path cannot
// climb above "/". A trailing slash survives: "/a/./" gives "/a/", but "/a/." gives "/a".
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
  EXPECT_EQ(decodePercentEscapes("/Kivano%53amsung%2ewgt"), "/KivanoSamsung.wgt");
  EXPECT_EQ(decodePercentEscapes("/a%2Fb"), "/a/b");
  // An escape needs two hex digits; otherwise the whole text is refused, not passed through in
  // part.
  EXPECT_EQ(decodePercentEscapes("/%zz"), std::nullopt);
  EXPECT_EQ(decodePercentEscapes("/%4"), std::nullopt);
  EXPECT_EQ(decodePercentEscapes("/%"), std::nullopt);
}

// The Location of the clean-path redirect: any web page can send the browser to a crafted path, so
// the answer must stay on this origin and carry nothing that ends a header line.
TEST(HttpPath, RedirectStaysOnThisOriginAndEncodesWhatIsNotAPlainPath) {
  struct Case {
    std::string path, query, location;
  } cases[] = {
      {"/guide.html", "?a=b", "/guide.html?a=b"},
      {"/poster/", "", "/poster/"},
      {"/\r\nSet-Cookie: x=y", "", "/%0D%0ASet-Cookie:%20x=y"},
      {"/\\evil.example", "", "/%5Cevil.example"},
      {"//evil.example", "", "/evil.example"},
      {"///\\/x", "", "/%5C/x"},
      {"evil.example", "", "/evil.example"},
      {"", "", "/"},
      {"/a?b#c%d", "", "/a%3Fb%23c%25d"},
      {"/ş\x7f\t", "", "/%C5%9F%7F%09"},
      {"/a\"<>`{}|^", "", "/a%22%3C%3E%60%7B%7D%7C%5E"},
      {"/keep-._~!$&'()*+,;=:@/", "", "/keep-._~!$&'()*+,;=:@/"},
      {"/x", "?q=%20ok&r=/?s", "/x?q=%20ok&r=/?s"},
      {"/x", "?a=\r\n b#c%zz\x80", "/x?a=%0D%0A%20b%23c%25zz%80"},
      {"/x", "?", "/x?"},
      {"/x", "q=1", "/x?q=1"},
  };
  // A "%" in the path is always encoded, since the path counts as already decoded. The query is
  // still in its encoded form, so "%20" stays and only a stray "%", as in "%zz", becomes "%25".
  // Leading slashes shrink to one because browsers read "//name" as another host.
  for (const auto& c : cases) {
    EXPECT_EQ(redirectLocation(c.path, c.query), c.location) << c.path << c.query;
  }
}

}  // namespace
}  // namespace kivano
