/*
 * Writes a Value tree as text by one recursive walk that serves both output forms. A constant
 * table of marks tells the walk which separators, brackets and quotes to use, so toJson and toText
 * differ only in the table they pass. Each call appends to one string handed down through the
 * recursion. Texts that need quotes go through jsonQuote, which also stands alone for callers with
 * a single string.
 */
#include "base/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/hex_digits.h"
#include "base/utf8_text.h"

namespace kivano {
namespace {

// Merges several lambdas into one callable, so that std::visit picks a branch by the type held.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Gives the shortest digits that read back as the same double, independent of the locale. JSON has
// no infinity or NaN, so those become null, in both forms.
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
// A Map with key "a" holding the list 1, 2 gives {"a":[1,2]} with kJson and map[a:[1 2]] with
// kText.
constexpr Form kJson{"null", ',', "{", "}", true, true};
constexpr Form kText{"<nil>", ' ', "map[", "]", false, false};

// Appends the value to `out` and calls itself for the members of a List, Map or Record, so the
// recursion goes as deep as the value is nested.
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

}  // namespace

// Escapes byte by byte for ASCII and sequence by sequence above it. Cases that end in `continue`
// have consumed exactly one byte.
std::string jsonQuote(std::string_view text) {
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
      out += kLowerHexDigits[c >> 4];
      out += kLowerHexDigits[c & 0xF];
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    const Utf8Sequence sequence = utf8SequenceAt(text, i);
    if (!sequence.wellFormed) {
      out += kReplacementCharacter;
    } else if (sequence.codePoint == 0x2028 || sequence.codePoint == 0x2029) {
      // Legal JSON, but line breaks in scripts.
      out += sequence.codePoint == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      out.append(text.substr(i, sequence.length));
    }
    // The loop's own ++i takes the last byte, so a three-byte sequence adds 2 here.
    i += sequence.length - 1;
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
