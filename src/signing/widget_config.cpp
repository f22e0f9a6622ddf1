#include "signing/widget_config.h"

#include <optional>

#include "signing/zip_archive.h"

namespace kivano {
namespace {

constexpr std::string_view kElement = "<tizen:application";
constexpr std::string_view kAttribute = "required_version";

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The text with every comment taken out, so that an element inside one is not read.
std::string withoutComments(std::string_view xml) {
  std::string out;
  for (;;) {
    const auto open = xml.find("<!--");
    if (open == std::string_view::npos) return out.append(xml);
    out.append(xml.substr(0, open));
    const auto close = xml.find("-->", open + 4);
    if (close == std::string_view::npos) return out;
    xml.remove_prefix(close + 3);
  }
}

void skipSpace(std::string_view& text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
}

// The attribute's value in the start tag that `tag` begins after the element's name; none when the
// tag ends first or is not well formed.
std::optional<std::string> attributeValue(std::string_view tag, std::string_view wanted) {
  for (;;) {
    skipSpace(tag);
    if (tag.empty() || tag.front() == '>' || tag.front() == '/') return std::nullopt;
    const auto equals = tag.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    std::string_view name = tag.substr(0, equals);
    while (!name.empty() && isSpace(name.back())) name.remove_suffix(1);
    tag.remove_prefix(equals + 1);
    skipSpace(tag);
    if (tag.empty() || (tag.front() != '"' && tag.front() != '\'')) return std::nullopt;
    const char quote = tag.front();
    const auto end = tag.find(quote, 1);
    if (end == std::string_view::npos) return std::nullopt;
    if (name == wanted) return std::string(tag.substr(1, end - 1));
    tag.remove_prefix(end + 1);
  }
}

}  // namespace

Result<std::string> requiredVersionOfConfig(std::string_view configXml) {
  const std::string xml = withoutComments(configXml);
  for (auto at = xml.find(kElement); at != std::string::npos; at = xml.find(kElement, at + 1)) {
    std::string_view rest = std::string_view(xml).substr(at + kElement.size());
    // The element's own name ends here ("<tizen:applications" is another element).
    if (!rest.empty() && !isSpace(rest.front()) && rest.front() != '/' && rest.front() != '>') {
      continue;
    }
    if (auto value = attributeValue(rest, kAttribute)) return *value;
    return Error{"config.xml: tizen:application has no required_version"};
  }
  return Error{"config.xml: no tizen:application element"};
}

Result<std::string> requiredVersionOfPackage(std::string_view package) {
  auto archive = ZipReader::open(package);
  if (!archive) return archive.error();
  for (const ZipEntry& entry : archive->entries()) {
    if (entry.name != "config.xml") continue;
    auto config = archive->read(entry);
    if (!config) return config.error();
    return requiredVersionOfConfig(config.value());
  }
  return Error{"the package has no config.xml"};
}

}  // namespace kivano
