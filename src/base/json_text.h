// Values that the system writes out: event payloads, the bridge's two strings, self-test output.
// A Value is written as JSON (toJson) and in the log's default text form (toText, the "%v" form).
// Key-value tables (Map) keep their keys in ascending order; records keep their declared order.
// JSON text escapes "<", ">", "&", U+2028 and U+2029 and leaves other non-ASCII text as it is;
// bytes that are not UTF-8 (a TV may send any) become U+FFFD, so the text is always valid JSON.
// Pure code: no networking headers.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kivano {

class Value;
using List = std::vector<Value>;
using Map = std::map<std::string, Value, std::less<>>;
// A record: named fields in declared order. Prints as {v1 v2 ...} in the text form.
struct Record {
  std::vector<std::pair<std::string, Value>> fields;
};

class Value {
 public:
  using Data =
      std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, List, Map, Record>;

  Value() : data_(nullptr) {}
  Value(std::nullptr_t) : data_(nullptr) {}
  Value(bool b) : data_(b) {}
  Value(int n) : data_(std::int64_t{n}) {}
  Value(std::int64_t n) : data_(n) {}
  Value(double d) : data_(d) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(List l) : data_(std::move(l)) {}
  Value(Map m) : data_(std::move(m)) {}
  Value(Record r) : data_(std::move(r)) {}

  const Data& data() const { return data_; }

 private:
  Data data_;
};

// One JSON string literal, quotes included, escaped as described above.
std::string jsonQuote(std::string_view text);

// Single-line JSON text of the value.
std::string toJson(const Value& value);

// The log's "%v" text form: text without quotes, Map as "map[k:v k:v]", Record as "{v v}",
// List as "[e e]", null as "<nil>".
std::string toText(const Value& value);

}  // namespace kivano
