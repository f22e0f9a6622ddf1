#include "base/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace kivano {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::string numberText(double d) {
  if (!std::isfinite(d)) return "null";
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
  return std::string(buffer, end);
}

void appendJson(std::string& out, const Value& value) {
  std::visit(Overloaded{
                 [&](std::nullptr_t) { out += "null"; },
                 [&](bool b) { out += b ? "true" : "false"; },
                 [&](std::int64_t n) { out += std::to_string(n); },
                 [&](double d) { out += numberText(d); },
                 [&](const std::string& s) { out += jsonQuote(s); },
                 [&](const List& list) {
                   out += '[';
                   for (size_t i = 0; i < list.size(); ++i) {
                     if (i) out += ',';
                     appendJson(out, list[i]);
                   }
                   out += ']';
                 },
                 [&](const Map& map) {
                   out += '{';
                   bool first = true;
                   for (const auto& [key, member] : map) {
                     if (!first) out += ',';
                     first = false;
                     out += jsonQuote(key);
                     out += ':';
                     appendJson(out, member);
                   }
                   out += '}';
                 },
                 [&](const Record& record) {
                   out += '{';
                   for (size_t i = 0; i < record.fields.size(); ++i) {
                     if (i) out += ',';
                     out += jsonQuote(record.fields[i].first);
                     out += ':';
                     appendJson(out, record.fields[i].second);
                   }
                   out += '}';
                 },
             },
             value.data());
}

void appendText(std::string& out, const Value& value) {
  std::visit(Overloaded{
                 [&](std::nullptr_t) { out += "<nil>"; },
                 [&](bool b) { out += b ? "true" : "false"; },
                 [&](std::int64_t n) { out += std::to_string(n); },
                 [&](double d) { out += numberText(d); },
                 [&](const std::string& s) { out += s; },
                 [&](const List& list) {
                   out += '[';
                   for (size_t i = 0; i < list.size(); ++i) {
                     if (i) out += ' ';
                     appendText(out, list[i]);
                   }
                   out += ']';
                 },
                 [&](const Map& map) {
                   out += "map[";
                   bool first = true;
                   for (const auto& [key, member] : map) {
                     if (!first) out += ' ';
                     first = false;
                     out += key;
                     out += ':';
                     appendText(out, member);
                   }
                   out += ']';
                 },
                 [&](const Record& record) {
                   out += '{';
                   for (size_t i = 0; i < record.fields.size(); ++i) {
                     if (i) out += ' ';
                     appendText(out, record.fields[i].second);
                   }
                   out += '}';
                 },
             },
             value.data());
}

}  // namespace

std::string jsonQuote(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '<':
        out += "\\u003c";
        continue;
      case '>':
        out += "\\u003e";
        continue;
      case '&':
        out += "\\u0026";
        continue;
      default:
        break;
    }
    if (c < 0x20) {
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 0xF];
      continue;
    }
    // U+2028 and U+2029 are E2 80 A8 / E2 80 A9 in UTF-8: legal JSON, but line breaks in scripts.
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    out += static_cast<char>(c);
  }
  out += '"';
  return out;
}

std::string toJson(const Value& value) {
  std::string out;
  appendJson(out, value);
  return out;
}

std::string toText(const Value& value) {
  std::string out;
  appendText(out, value);
  return out;
}

}  // namespace kivano
