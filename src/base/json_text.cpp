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

// The two text forms of a value differ only in these marks: JSON, and the %v form of the log.
struct Form {
  std::string_view null;
  char separator;
  std::string_view mapOpen, mapClose;
  bool quoted;      // texts and keys in JSON quotes
  bool recordKeys;  // a record's field names written beside their values
};
constexpr Form kJson{"null", ',', "{", "}", true, true};
constexpr Form kText{"<nil>", ' ', "map[", "]", false, false};

void append(std::string& out, const Value& value, const Form& form) {
  auto text = [&](const std::string& s) { out += form.quoted ? jsonQuote(s) : s; };
  std::visit(Overloaded{
                 [&](std::nullptr_t) { out += form.null; },
                 [&](bool b) { out += b ? "true" : "false"; },
                 [&](std::int64_t n) { out += std::to_string(n); },
                 [&](double d) { out += numberText(d); },
                 [&](const std::string& s) { text(s); },
                 [&](const List& list) {
                   out += '[';
                   for (size_t i = 0; i < list.size(); ++i) {
                     if (i) out += form.separator;
                     append(out, list[i], form);
                   }
                   out += ']';
                 },
                 [&](const Map& map) {
                   out += form.mapOpen;
                   bool first = true;
                   for (const auto& [key, member] : map) {
                     if (!first) out += form.separator;
                     first = false;
                     text(key);
                     out += ':';
                     append(out, member, form);
                   }
                   out += form.mapClose;
                 },
                 [&](const Record& record) {
                   out += '{';
                   for (size_t i = 0; i < record.fields.size(); ++i) {
                     if (i) out += form.separator;
                     if (form.recordKeys) {
                       text(record.fields[i].first);
                       out += ':';
                     }
                     append(out, record.fields[i].second, form);
                   }
                   out += '}';
                 },
             },
             value.data());
}

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

struct Utf8Sequence {
  std::size_t length;
  bool wellFormed;
};

// The UTF-8 sequence that starts with the byte text[at] (0x80 or above). An ill-formed one has the
// length of its longest valid-looking start (at least 1 byte) and becomes one U+FFFD.
Utf8Sequence utf8SequenceAt(std::string_view text, std::size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  std::size_t continuations = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the next byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuations = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuations = 2;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no UTF-16 surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuations = 3;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return {1, false};
  }
  for (std::size_t length = 1; length <= continuations; ++length) {
    if (at + length >= text.size()) return {length, false};
    const unsigned char next = static_cast<unsigned char>(text[at + length]);
    if (next < low || next > high) return {length, false};
    low = 0x80;
    high = 0xBF;
  }
  return {continuations + 1, true};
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
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    const auto [length, wellFormed] = utf8SequenceAt(text, i);
    if (!wellFormed) {
      out += kReplacementCharacter;
      i += length - 1;
      continue;
    }
    // U+2028 and U+2029 are E2 80 A8 / E2 80 A9 in UTF-8: legal JSON, but line breaks in scripts.
    if (length == 3 && c == 0xE2 && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
    } else {
      out.append(text.substr(i, length));
    }
    i += length - 1;
  }
  out += '"';
  return out;
}

std::string toJson(const Value& value) {
  std::string out;
  append(out, value, kJson);
  return out;
}

std::string toText(const Value& value) {
  std::string out;
  append(out, value, kText);
  return out;
}

}  // namespace kivano
