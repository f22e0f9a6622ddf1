#include "wizard/http_path.h"

#include <vector>

namespace kivano {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// RFC 3986 path characters: unreserved, sub-delims, ":", "@" and "/". Everything else is escaped.
bool isPathChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~!$&'()*+,;=:@/").find(c) != std::string_view::npos;
}

void appendEscape(std::string& out, char c) {
  static constexpr char hex[] = "0123456789ABCDEF";
  const auto byte = static_cast<unsigned char>(c);
  out += '%';
  out += hex[byte >> 4];
  out += hex[byte & 0xF];
}

}  // namespace

std::optional<std::string> decodePath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      out += path[i];
      continue;
    }
    if (i + 2 >= path.size()) return std::nullopt;
    int high = hexValue(path[i + 1]), low = hexValue(path[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::string cleanPath(std::string_view path) {
  std::vector<std::string_view> segments;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    if (segment == "..") {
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
    const bool validEscape = c == '%' && i + 2 < rawQuery.size() &&
                             hexValue(rawQuery[i + 1]) >= 0 && hexValue(rawQuery[i + 2]) >= 0;
    if (isPathChar(c) || c == '?' || validEscape) {
      location += c;
    } else {
      appendEscape(location, c);
    }
  }
  return location;
}

}  // namespace kivano
