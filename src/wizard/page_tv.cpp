#include "wizard/page_tv.h"

#include <string>

#include "tv/tv_state.h"

namespace kivano {

events::Tv pageTv(const DiscoveredTV& tv) {
  return {.ip = tv.IP,
          .banner = tv.Banner,
          .duid = tv.DUID,
          .localIp = tv.LocalIP,
          .name = tv.Name,
          .modelName = tv.ModelName,
          .modelYear = yearText(tv.ModelYear)};
}

events::NotReadyTv pageNotReadyTv(const NotReadyTV& tv) {
  return {.ip = tv.ip,
          .localIp = tv.localIp,
          .name = tv.info.name,
          .modelName = tv.info.modelName,
          .modelYear = yearText(tv.info.modelYear),
          .reason = std::string(stateName(tv.reason)),
          .developerIP = tv.info.developerIP};
}

events::UnidentifiedDevice pageUnidentified(const Unidentified& device) {
  return {.ip = device.ip, .localIp = device.localIp};
}

}  // namespace kivano
