/*
 * Turns callback text into credentials by trying two readings in turn. parseAuth decodes the whole
 * text once, looks for a JSON object in it, and falls back to key=value pairs when that gives no
 * complete record. Both readings insist on a token and a user id before they look for the e-mail.
 * No state is kept between calls.
 */
#include "signin/credential_parser.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <charconv>

#include "base/percent_decoding.h"
#include "base/trim_space.h"

namespace kivano {
namespace {

constexpr std::string_view kValueEnd = "& \"'\r\n";

std::string textOf(const boost::json::value& value) {
  switch (value.kind()) {
    case boost::json::kind::string:
      return std::string(value.get_string());
    case boost::json::kind::bool_:
      return value.get_bool() ? "true" : "false";
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
    case boost::json::kind::double_:
      // Numbers count as double-precision values, as the account service's JSON is read.
      return shortestGeneral(value.to_number<double>());
    default:
      return boost::json::serialize(value);
  }
}

// The JSON form: one object between the first "{" and the last "}".
std::optional<SamsungAuth> parseJsonForm(std::string_view text) {
  // Text around the outermost braces is ignored. Two separate objects form one span that does not
  // parse, which leaves the text to the pair form.
  auto open = text.find('{');
  auto close = text.rfind('}');
  if (open == std::string_view::npos || close == std::string_view::npos || open > close) {
    return std::nullopt;
  }
  boost::json::parse_options options;
  // Without this, one malformed byte in a string would reject the whole object.
  options.allow_invalid_utf8 = true;
  boost::system::error_code ec;
  auto value = boost::json::parse(text.substr(open, close - open + 1), ec, {}, options);
  if (ec || !value.is_object()) return std::nullopt;

  const auto& object = value.get_object();
  SamsungAuth auth{
      jsonString(object, {"access_token"}), jsonString(object, {"userId", "user_id"}), {}};
  if (auth.AccessToken.empty() || auth.UserID.empty()) return std::nullopt;
  auth.Email = jsonString(object, {"inputEmailID", "email"});
  return auth;
}

// The key=value form, from a query string, a form body or both joined by "&".
std::optional<SamsungAuth> parsePairForm(std::string_view text) {
  SamsungAuth auth{extractParam(text, "access_token"), extractParam(text, "userId"), {}};
  if (auth.UserID.empty()) auth.UserID = extractParam(text, "user_id");
  if (auth.AccessToken.empty() || auth.UserID.empty()) return std::nullopt;
  auth.Email = extractParam(text, "inputEmailID");
  return auth;
}

}  // namespace

std::string shortestGeneral(double value) {
  char scientific[32];
  auto end = std::to_chars(scientific, scientific + sizeof scientific, value,
                           std::chars_format::scientific)
                 .ptr;
  std::string_view digits(scientific, end - scientific);
  // For 1500 the digits are "1.5e+03": mark moves past "e" and "+", and exponent becomes 3, so the
  // fixed form "1500" is returned.
  auto mark = digits.find('e') + 1;
  if (digits[mark] == '+') ++mark;  // from_chars takes a minus sign only
  int exponent = 0;
  std::from_chars(digits.data() + mark, digits.data() + digits.size(), exponent);
  if (exponent < -4 || exponent >= 6) return std::string(digits);

  // With exponents from -4 to 5 the longest result is a sign, "0.000" and 17 digits, 23
  // characters, so 32 are enough.
  char fixed[32];
  end = std::to_chars(fixed, fixed + sizeof fixed, value, std::chars_format::fixed).ptr;
  return std::string(fixed, end);
}

std::string jsonString(const boost::json::object& object,
                       std::initializer_list<std::string_view> keys) {
  for (auto key : keys) {
    auto found = object.find(key);
    if (found == object.end() || found->value().is_null()) continue;
    auto text = textOf(found->value());
    auto trimmed = trimSpace(text);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return {};
}

std::string extractParam(std::string_view text, std::string_view key) {
  auto start = text.find(std::string(key) + "=");
  if (start == std::string_view::npos) return {};
  // In "a=1&userId=7&b=2" this leaves "7&b=2", cut to "7" below; with no end character the rest of
  // the text is the value.
  auto value = text.substr(start + key.size() + 1);
  return std::string(trimSpace(value.substr(0, value.find_first_of(kValueEnd))));
}

std::optional<SamsungAuth> parseAuth(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // A stray "%" makes the whole text count as undecoded.
  auto decoded = decodeQueryComponent(text);
  // A view into decoded, which must outlive both parsers; the records they return own their
  // strings.
  std::string_view plain = decoded ? std::string_view(*decoded) : text;
  if (auto auth = parseJsonForm(plain)) return auth;
  return parsePairForm(plain);
}

}  // namespace kivano
