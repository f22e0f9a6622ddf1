/*
 * Turns a decoded request path into its clean form and builds the Location that sends a browser
 * there. cleanPath works on decoded bytes and escapes nothing; redirectLocation escapes its result
 * again and appends the query, which is still in its raw form.
 */
#include "wizard/http_path.h"

#include <vector>

#include "base/hex_digits.h"

namespace kivano {
namespace {

// RFC 3986 path characters: unreserved, sub-delims, ":", "@" and "/". Everything else is escaped.
bool isPathChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // "%" is not in the set, so a literal percent sign in a decoded path goes out as "%25".
  return std::string_view("-._~!$&'()*+,;=:@/").find(c) != std::string_view::npos;
}

void appendEscape(std::string& out, char c) {
  // Through unsigned char a byte above 0x7F cannot become a negative index: 0xC3 gives "%C3".
  const auto byte = static_cast<unsigned char>(c);
  out += '%';
  out += kUpperHexDigits[byte >> 4];
  out += kUpperHexDigits[byte & 0xF];
}

}  // namespace

// Keeps a stack of segments that view into `path`: "/a/./b/../c/" pushes a and b, pops b, pushes c
// and gives "/a/c/". An empty path gives "/".
std::string cleanPath(std::string_view path) {
  std::vector<std::string_view> segments;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    if (segment == "..") {
      // At the root there is nothing to pop, so "/../a" becomes "/a" and never climbs above the
      // root.
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::string clean;
  for (auto segment : segments) {
    clean += '/';
    clean += segment;
  }
  if (clean.empty()) return "/";
  if (path.size() > 1 && path.back() == '/') clean += '/';
  return clean;
}

std::string redirectLocation(std::string_view cleanPath, std::string_view rawQuery) {
  // Exactly one "/" first: browsers take "//host" (and "/\host") to another site.
  while (cleanPath.starts_with('/')) cleanPath.remove_prefix(1);
  std::string location = "/";
  for (char c : cleanPath) {
    if (isPathChar(c)) {
      location += c;
    } else {
      appendEscape(location, c);
    }
  }
  if (rawQuery.empty()) return location;
  // The query as the request had it; its own valid escapes stay as they are.
  if (rawQuery.starts_with('?')) rawQuery.remove_prefix(1);
  location += '?';
  for (std::size_t i = 0; i < rawQuery.size(); ++i) {
    const char c = rawQuery[i];
    // Both digits must lie inside the query: "%41" is kept, while a final "%4" becomes "%254". The
    // digits themselves are copied by the next two turns.
    const bool validEscape = c == '%' && i + 2 < rawQuery.size() &&
                             hexDigitValue(rawQuery[i + 1]) >= 0 &&
                             hexDigitValue(rawQuery[i + 2]) >= 0;
    if (isPathChar(c) || c == '?' || validEscape) {
      location += c;
    } else {
      appendEscape(location, c);
    }
  }
  return location;
}

}  // namespace kivano
