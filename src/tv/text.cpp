#include "tv/text.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "base/progress_scale.h"
#include "base/trim_space.h"

namespace kivano {
namespace {

bool isSpace(char c) {
  return kWhiteSpace.find(c) != std::string_view::npos;
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isDuidChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) || c == '+' || c == '/' ||
         c == '=' || c == '_' || c == '-';
}

// Consumes one or more characters of the class; false when there is none.
template <class Pred>
bool skipSome(std::string_view& text, Pred inClass) {
  std::size_t n = 0;
  while (n < text.size() && inClass(text[n])) ++n;
  text.remove_prefix(n);
  return n > 0;
}

bool skipLiteral(std::string_view& text, std::string_view literal) {
  if (!text.starts_with(literal)) return false;
  text.remove_prefix(literal.size());
  return true;
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

}  // namespace

std::string withoutZeroBytes(std::string_view text) {
  std::string out(text);
  std::erase(out, '\0');
  return out;
}

// The TV names itself "device::" and its model; a TV that says nothing is still a Samsung TV.
constexpr std::string_view kBannerPrefix = "device::";
constexpr std::string_view kUnnamedTV = "Samsung Tizen TV";

// A line this long is taken as the DUID even when it does not look like one: TVs print theirs in
// more shapes than the pattern knows.
constexpr std::size_t kShortestUnpatternedDuid = 12;

std::string cleanBanner(std::string_view payload) {
  std::string text(payload);
  std::replace(text.begin(), text.end(), '\0', ' ');
  std::string_view name = trimSpace(text);
  if (name.starts_with(kBannerPrefix)) name = trimSpace(name.substr(kBannerPrefix.size()));
  return std::string(name.empty() ? kUnnamedTV : name);
}

// Hand-written rather than std::regex: libstdc++'s matcher recurses once per matched character,
// and a TV may send a line long enough to exhaust the stack.
bool matchesDuidPattern(std::string_view line) {
  return skipSome(line, isDigit) && skipLiteral(line, ".") && skipSome(line, isDigit) &&
         skipLiteral(line, "#") && skipSome(line, isDuidChar) && line.empty();
}

bool needsSecondDuidService(std::string_view trimmedOutput) {
  return trimmedOutput.empty() || trimmedOutput.find("error") != std::string_view::npos ||
         trimmedOutput.find("not found") != std::string_view::npos;
}

std::string sanitizeDUID(std::string_view text) {
  std::string withoutCR(text);
  std::erase(withoutCR, '\r');
  for (std::string_view rawLine : splitLines(withoutCR)) {
    std::string line(trimSpace(withoutZeroBytes(rawLine)));
    if (matchesDuidPattern(line) || line.size() >= kShortestUnpatternedDuid) return line;
  }
  return std::string(trimSpace(withoutZeroBytes(text)));
}

Capabilities parseCapabilities(std::string_view output) {
  if (output.size() >= 2 && (static_cast<unsigned char>(output[0]) < 0x20 ||
                             static_cast<unsigned char>(output[1]) < 0x20)) {
    output.remove_prefix(2);
  }
  Capabilities capabilities;
  for (std::string_view line : splitLines(output)) {
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) continue;
    std::string value = withoutZeroBytes(line.substr(colon + 1));
    capabilities.insert_or_assign(std::string(trimSpace(line.substr(0, colon))),
                                  std::string(trimSpace(value)));
  }
  return capabilities;
}

std::string toolDirectory(std::string_view sdkToolpath) {
  std::string_view dir = sdkToolpath.starts_with("/") ? sdkToolpath : kDefaultToolDirectory;
  if (dir.ends_with("/")) dir.remove_suffix(1);
  return std::string(dir);
}

std::string remotePackagePath(std::string_view toolDir) {
  return std::string(toolDir) + "/tmp/KivanoSamsung.wgt";
}

std::uint32_t pushBlockSize(std::uint32_t tvMaxPayload) {
  return std::clamp<std::uint32_t>(tvMaxPayload, 4096, 262144);
}

namespace {

constexpr std::string_view kInstalling = "installing[";
constexpr std::string_view kKeyInstallPercent = "key[install_percent]";
constexpr std::string_view kVal = "val[";

// The TV's n per cent through the install stage's band; a value beyond int is unreadable.
std::optional<InstallerPercent> installerPercentOf(std::string_view digits) {
  std::uint64_t n = 0;
  for (char c : digits) {
    if (n > (UINT64_MAX - 9) / 10) return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  const std::uint64_t percent = percentWithin(InstallStage::install, n, 100);
  if (percent > INT_MAX) return std::nullopt;
  return InstallerPercent{static_cast<int>(percent), std::string(digits)};
}

}  // namespace

// The pattern "installing[" digits "]" | "key[install_percent]" white space "val[" digits "]",
// matched left to right without overlaps, one byte at a time. A failed start is tried again one
// byte later only while inside the first literal: once a literal has matched, no match can begin
// inside what was taken, so the byte that failed is simply looked at again from the start.
void InstallerPercentScanner::step(std::string_view output) {
  ++steps_;
  const char c = output[next_];
  switch (phase_) {
    case Phase::seek:
      if (c == 'i' || c == 'k') {
        phase_ = c == 'i' ? Phase::installing : Phase::keyInstallPercent;
        start_ = next_;
        matched_ = 1;
      }
      ++next_;
      return;
    case Phase::installing:
    case Phase::keyInstallPercent: {
      const std::string_view literal =
          phase_ == Phase::installing ? kInstalling : kKeyInstallPercent;
      if (c != literal[matched_]) {
        phase_ = Phase::seek;
        next_ = start_ + 1;
        return;
      }
      ++next_;
      if (++matched_ < literal.size()) return;
      phase_ = phase_ == Phase::installing ? Phase::digits : Phase::space;
      digitsStart_ = next_;
      return;
    }
    case Phase::space:
      if (isSpace(c)) {
        ++next_;
      } else {
        phase_ = Phase::val;
        matched_ = 0;
      }
      return;
    case Phase::val:
      if (c != kVal[matched_]) {
        phase_ = Phase::seek;
        return;
      }
      ++next_;
      if (++matched_ == kVal.size()) {
        phase_ = Phase::digits;
        digitsStart_ = next_;
      }
      return;
    case Phase::digits:
      if (isDigit(c)) {
        ++next_;
        return;
      }
      if (c == ']' && next_ > digitsStart_) {
        lastDigits_ = std::string(output.substr(digitsStart_, next_ - digitsStart_));
        ++next_;
      }
      phase_ = Phase::seek;
      return;
  }
}

std::optional<InstallerPercent> InstallerPercentScanner::update(std::string_view outputSoFar) {
  while (next_ < outputSoFar.size()) step(outputSoFar);
  if (!lastDigits_) return std::nullopt;
  return installerPercentOf(*lastDigits_);
}

std::optional<InstallerPercent> lastInstallerPercent(std::string_view output) {
  return InstallerPercentScanner().update(output);
}

bool isInstallOK(std::string_view output) {
  return output.find("install completed") != std::string_view::npos ||
         output.find("val[ok]") != std::string_view::npos ||
         output.find("end[ok]") != std::string_view::npos;
}

}  // namespace kivano
