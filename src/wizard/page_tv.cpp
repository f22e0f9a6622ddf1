/*
 * Copies what the TV link found into the records the page's events carry; a ready and a not-ready
 * TV both pass through one platform check, so the two forms judge age by the same rule.
 */
#include "wizard/page_tv.h"

#include <utility>

#include "install/required_platform.h"
#include "tv/platform.h"
#include "tv/tv_state.h"

namespace kivano {

PagePlatform pagePlatform(std::string version) {
  // Compared before the move: members in braces are initialized left to right, so a comparison
  // written there as the second one would read the moved-from string.
  const bool below = versionBelow(version, platformNeeded().version);
  return {std::move(version), below};
}

events::Tv pageTv(const DiscoveredTV& tv) {
  PagePlatform platform = pagePlatform(tv.PlatformVersion);
  return {.ip = tv.IP,
          .banner = tv.Banner,
          .duid = tv.DUID,
          .localIp = tv.LocalIP,
          .name = tv.Name,
          .modelName = tv.ModelName,
          .modelYear = yearText(tv.ModelYear),
          .platformVersion = std::move(platform.version),
          .tooOld = platform.tooOld};
}

events::NotReadyTv pageNotReadyTv(const NotReadyTV& tv) {
  // The version comes from the model year here, not from a version field as for a ready TV.
  PagePlatform platform = pagePlatform(platformOfModelYear(tv.info.modelYear));
  return {.ip = tv.ip,
          .localIp = tv.localIp,
          .name = tv.info.name,
          .modelName = tv.info.modelName,
          .modelYear = yearText(tv.info.modelYear),
          .reason = std::string(stateName(tv.reason)),
          .developerIP = tv.info.developerIP,
          .platformVersion = std::move(platform.version),
          .tooOld = platform.tooOld};
}

events::UnidentifiedDevice pageUnidentified(const Unidentified& device) {
  return {.ip = device.ip, .localIp = device.localIp};
}

}  // namespace kivano
