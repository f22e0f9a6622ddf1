/*
 * Boils the embedded package down to one record kept for the whole run; a step that fails logs its
 * reason and yields an empty version, so callers have no error to handle.
 */
#include "install/required_platform.h"

#include "platform/assets.h"
#include "platform/log.h"
#include "signing/widget_config.h"
#include "tv/platform.h"

namespace kivano {
namespace {

PlatformNeeded readPlatformNeeded() {
  const auto package = embeddedFile("KivanoSamsung.wgt");
  if (!package) {
    logLine("the embedded package is missing: no platform version required of a TV");
    return {};
  }
  auto version = requiredVersionOfPackage(*package);
  if (!version) {
    logLine("the embedded package requires no platform version: " + version.error().message);
    return {};
  }
  // Past this check, a non-empty version is one that versionNumbers accepts.
  if (!versionNumbers(version.value())) {
    logLine("the embedded package's required platform version is no version: " + version.value());
    return {};
  }
  const PlatformNeeded needed{version.value(), firstModelYearWith(version.value())};
  logLine("the embedded package requires platform " + needed.version + " (TVs of " +
          (needed.modelYear ? std::to_string(needed.modelYear) + " and later" : "no year known") +
          ")");
  return needed;
}

}  // namespace

const PlatformNeeded& platformNeeded() {
  // Initialised once even if threads race to the first call; an empty result is kept too, never
  // retried.
  static const PlatformNeeded needed = readPlatformNeeded();
  return needed;
}

}  // namespace kivano
