// Reading what a TV sends as text: its banner, its DUID output, its capability list and its
// installer output; and the values the install derives from them (tool directory, push block
// size). Pure code: no networking headers, no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kivano {

std::string withoutZeroBytes(std::string_view text);

// --- identification ---

// Display name from the payload of the TV's CNXN answer: zero bytes become blanks, a leading
// "device::" is dropped, "Samsung Tizen TV" when nothing is left.
std::string cleanBanner(std::string_view payload);

// The DUID pattern: a whole line of digits "." digits "#" and one or more of A-Z a-z 0-9 + / = _ -.
bool matchesDuidPattern(std::string_view line);

// True when the first DUID service's trimmed output calls for the second service.
bool needsSecondDuidService(std::string_view trimmedOutput);

// Picks the DUID out of what the DUID services printed.
std::string sanitizeDUID(std::string_view text);

using Capabilities = std::map<std::string, std::string, std::less<>>;

// "key:value" lines of the capability service's output, after an optional two-byte prefix.
Capabilities parseCapabilities(std::string_view output);

// --- install ---

inline constexpr std::string_view kDefaultToolDirectory = "/home/owner/share/tmp/sdk_tools";

// The tool directory from the capability "sdk_toolpath" (default when empty or not absolute),
// without one trailing slash.
std::string toolDirectory(std::string_view sdkToolpath);

// Where the package goes on the TV: the tool directory, "/tmp/", "KivanoSamsung.wgt".
std::string remotePackagePath(std::string_view toolDir);

// The TV's largest payload limited to the range 4,096 to 262,144.
std::uint32_t pushBlockSize(std::uint32_t tvMaxPayload);

struct InstallerPercent {
  int percent;         // n per cent through the install stage's band (75 to 93 for 0 to 100)
  std::string digits;  // n as it stands in the output
};

// The last percentage in the installer output so far ("installing[n]" or
// "key[install_percent] val[n]"), or none when it holds none or n does not fit.
std::optional<InstallerPercent> lastInstallerPercent(std::string_view output);

// Follows installer output that grows piece by piece and gives the last percentage of all of it
// after each piece, as lastInstallerPercent would, while looking at each new byte only once (a
// percentage may span pieces). update() takes the whole output so far, which only ever grows.
class InstallerPercentScanner {
 public:
  std::optional<InstallerPercent> update(std::string_view outputSoFar);
  // Steps taken over all updates: a bounded number per byte of the output, however it was cut
  // into pieces (tests count them).
  std::size_t steps() const { return steps_; }

 private:
  enum class Phase { seek, installing, keyInstallPercent, space, val, digits };
  void step(std::string_view output);

  std::size_t next_ = 0;         // the next byte to look at
  Phase phase_ = Phase::seek;    // how far the match in progress has come
  std::size_t start_ = 0;        // where it began
  std::size_t matched_ = 0;      // bytes of its current literal matched
  std::size_t digitsStart_ = 0;  // where its digits begin
  std::optional<std::string> lastDigits_;
  std::size_t steps_ = 0;
};

// The installer reported success: "install completed", "val[ok]" or "end[ok]".
bool isInstallOK(std::string_view output);

}  // namespace kivano
