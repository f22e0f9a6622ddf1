#include "tv/tv_info.h"

#include <boost/json/parse.hpp>
#include <boost/json/parse_options.hpp>
#include <boost/json/value.hpp>

#include "base/ipv4_text.h"
#include "base/utf8_text.h"

namespace kivano {
namespace {

namespace json = boost::json;

// Deep enough for any TV's answer (three levels), shallow enough that a hostile body cannot make
// the parser or the value's destructor recurse far.
constexpr std::size_t kMaxDepth = 32;
constexpr std::size_t kMaxInfoChars = 64;
constexpr std::string_view kSamsungType = "Samsung SmartTV";

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Characters that change how the text around them is shown rather than being shown: C0, DEL,
// C1, and the marks and embeddings that reorder text (so a name cannot flip the page's line).
bool isControl(char32_t c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E ||
         c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// "21_NIKEM_UHD" → 2021; anything not two digits and "_" says nothing of the year.
int modelYearOf(std::string_view model) {
  if (model.size() < 3 || !isDigit(model[0]) || !isDigit(model[1]) || model[2] != '_') return 0;
  return 2000 + (model[0] - '0') * 10 + (model[1] - '0');
}

DeveloperMode developerModeOf(std::string_view value) {
  if (value == "1") return DeveloperMode::on;
  if (value == "0") return DeveloperMode::off;
  return DeveloperMode::unknown;
}

// A member that is a string; any other type counts as missing.
std::string_view textAt(const json::object* object, std::string_view key) {
  if (!object) return {};
  const json::value* value = object->if_contains(key);
  if (!value || !value->is_string()) return {};
  return value->get_string();
}

}  // namespace

std::optional<TvInfo> parseTvInfo(std::string_view body) {
  json::parse_options options;
  options.max_depth = kMaxDepth;
  boost::system::error_code ec;
  const json::value root = json::parse(body, ec, {}, options);
  if (ec || !root.is_object()) return std::nullopt;

  const json::object* top = &root.get_object();
  const json::value* deviceValue = top->if_contains("device");
  const json::object* device = deviceValue ? deviceValue->if_object() : nullptr;

  TvInfo info;
  info.name = cleanInfoText(textAt(device, "name"));
  if (info.name.empty()) info.name = cleanInfoText(textAt(top, "name"));
  info.modelName = cleanInfoText(textAt(device, "modelName"));
  info.modelYear = modelYearOf(textAt(device, "model"));
  info.developerMode = developerModeOf(textAt(device, "developerMode"));
  if (const std::string_view ip = textAt(device, "developerIP"); parseIPv4(ip)) {
    info.developerIP = ip;
  }
  info.powerState = cleanInfoText(textAt(device, "PowerState"));
  info.samsungTV = textAt(top, "type") == kSamsungType || textAt(device, "type") == kSamsungType ||
                   textAt(device, "OS") == "Tizen";
  return info;
}

std::string cleanInfoText(std::string_view text) {
  std::string out;
  std::size_t chars = 0;
  while (!text.empty() && chars < kMaxInfoChars) {
    const Utf8Sequence c = utf8SequenceAt(text, 0);
    if (!c.wellFormed) {
      out += kReplacementCharacter;
      ++chars;
    } else if (!isControl(c.codePoint)) {
      out += text.substr(0, c.length);
      ++chars;
    }
    text.remove_prefix(c.length);
  }
  return out;
}

std::string describeTvInfo(const TvInfo& info) {
  std::string out;
  auto add = [&out](const std::string& part) {
    if (!out.empty()) out += ", ";
    out += part;
  };
  if (!info.name.empty()) add("name \"" + info.name + "\"");
  if (!info.modelName.empty() || info.modelYear != 0) {
    std::string model = "model " + (info.modelName.empty() ? "?" : info.modelName);
    if (info.modelYear != 0) model += " (" + std::to_string(info.modelYear) + ")";
    add(model);
  }
  add(info.samsungTV ? "Samsung TV" : "not a Samsung TV");
  switch (info.developerMode) {
    case DeveloperMode::on:
      add("developer mode on for " + (info.developerIP.empty() ? "nobody" : info.developerIP));
      break;
    case DeveloperMode::off:
      add("developer mode off");
      break;
    case DeveloperMode::unknown:
      add("developer mode not said");
      break;
  }
  if (!info.powerState.empty()) add("power " + info.powerState);
  return out;
}

}  // namespace kivano
