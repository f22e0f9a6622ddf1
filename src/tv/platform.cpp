/*
 * Parses dotted versions, compares them and picks a platform from the capability list or a model
 * year table. Both the comparison and the capability check rest on versionNumbers, so they share
 * one idea of a valid version. Unknown results come back as an empty string or 0, not as an error.
 */
#include "tv/platform.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace kivano {
namespace {

struct YearPlatform {
  int year;
  std::string_view version;
};

// Keep rows ascending by year and version: firstModelYearWith returns the first row that fits.
constexpr std::array<YearPlatform, 11> kPlatformByYear = {{
    {2015, "2.3"},
    {2016, "2.4"},
    {2017, "3.0"},
    {2018, "4.0"},
    {2019, "5.0"},
    {2020, "5.5"},
    {2021, "6.0"},
    {2022, "6.5"},
    {2023, "7.0"},
    {2024, "8.0"},
    {2025, "9.0"},
}};

// Parts beyond the shorter one count as zero.
int compareVersions(const std::vector<unsigned>& a, const std::vector<unsigned>& b) {
  // Parts compare as numbers, so "10.0" ranks above "9.0", which a text comparison would reverse.
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const unsigned x = i < a.size() ? a[i] : 0;
    const unsigned y = i < b.size() ? b[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace

std::optional<std::vector<unsigned>> versionNumbers(std::string_view text) {
  constexpr std::size_t kMostParts = 4;
  std::vector<unsigned> parts;
  for (;;) {
    unsigned part = 0;
    const char* end = text.data() + text.size();
    auto [next, error] = std::from_chars(text.data(), end, part);
    // An unsigned parse takes no sign or space and reports overflow, so "-1", "" and the empty
    // part after the stop in "5." all end here.
    if (error != std::errc{} || next == text.data()) return std::nullopt;
    parts.push_back(part);
    if (parts.size() > kMostParts) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(next - text.data()));
    if (text.empty()) return parts;
    if (text.front() != '.') return std::nullopt;
    text.remove_prefix(1);
  }
}

bool versionBelow(std::string_view version, std::string_view required) {
  const auto have = versionNumbers(version);
  const auto need = versionNumbers(required);
  return have && need && compareVersions(*have, *need) < 0;
}

std::string platformFromCapabilities(const Capabilities& capabilities) {
  const auto found = capabilities.find("platform_version");
  if (found == capabilities.end() || !versionNumbers(found->second)) return {};
  return found->second;
}

std::string platformOfModelYear(int modelYear) {
  for (const auto& [year, version] : kPlatformByYear) {
    if (year == modelYear) return std::string(version);
  }
  return {};
}

int firstModelYearWith(std::string_view required) {
  // Without this check unreadable text would match the first row, because versionBelow is false
  // for it.
  if (!versionNumbers(required)) return 0;
  for (const auto& [year, version] : kPlatformByYear) {
    // For "6.2", 6.0 is below and 6.5 is not, giving 2022.
    if (!versionBelow(version, required)) return year;
  }
  return 0;
}

std::string platformOf(std::string_view fromCapabilities, int modelYear) {
  // Returned unparsed; platformFromCapabilities does the filtering.
  if (!fromCapabilities.empty()) return std::string(fromCapabilities);
  return platformOfModelYear(modelYear);
}

}  // namespace kivano
