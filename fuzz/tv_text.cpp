// Fuzzes the readers of what a TV sends as text: banner, DUID output, capability list and
// installer output. Besides memory safety it checks what the callers rely on: a banner is never
// empty, a DUID holds no zero byte, a tool directory is absolute, a platform version taken from
// the capability list is a version, and an installer percentage starts at 75 and comes with its
// digits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/trim_space.h"
#include "tv/platform.h"
#include "tv/text.h"

using namespace kivano;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (cleanBanner(text).empty()) std::abort();

  const std::string duid = sanitizeDUID(text);
  if (duid.find('\0') != std::string::npos) std::abort();
  (void)needsSecondDuidService(trimSpace(text));

  const Capabilities capabilities = parseCapabilities(text);
  if (auto toolpath = capabilities.find("sdk_toolpath"); toolpath != capabilities.end()) {
    const std::string dir = toolDirectory(toolpath->second);
    if (!dir.empty() && dir.front() != '/') std::abort();
    (void)remotePackagePath(dir);
  }

  const std::string platform = platformFromCapabilities(capabilities);
  if (!platform.empty() && !versionNumbers(platform)) std::abort();
  (void)versionBelow(platform, "5.0");
  (void)versionBelow("5.0", trimSpace(text));

  if (auto percent = lastInstallerPercent(text)) {
    if (percent->percent < 75 || percent->digits.empty()) std::abort();
  }
  (void)isInstallOK(text);
  return 0;
}
