// Fuzzes the readers of what a TV sends as text: banner, DUID output, capability list and
// installer output. Besides memory safety it checks what the callers rely on: a banner is never
// empty, a DUID is empty or matches the pattern, and an installer percentage stays in 75..93.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tv/text.h"

using namespace kivano;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (cleanBanner(text).empty()) std::abort();

  const std::string duid = sanitizeDUID(text);
  if (!duid.empty() && !matchesDuidPattern(duid)) std::abort();
  (void)needsSecondDuidService(trimSpace(text));

  const Capabilities capabilities = parseCapabilities(text);
  if (auto toolpath = capabilities.find("sdk_toolpath"); toolpath != capabilities.end()) {
    const std::string dir = toolDirectory(toolpath->second);
    if (dir.empty() || dir.front() != '/') std::abort();
    (void)remotePackagePath(dir);
  }

  if (auto percent = lastInstallerPercent(text)) {
    if (percent->percent < 75 || percent->percent > 93 || percent->digits.empty()) std::abort();
  }
  (void)isInstallOK(text);
  return 0;
}
