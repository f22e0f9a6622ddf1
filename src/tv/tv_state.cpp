#include "tv/tv_state.h"

#include <algorithm>
#include <utility>

#include "tv/platform.h"

namespace kivano {

namespace {

// The names the page and the log use; "absent" is every state not listed.
constexpr std::pair<TvState, std::string_view> kStateNames[] = {
    {TvState::ready, "ready"},         {TvState::wrongHost, "wrongHost"},
    {TvState::notActive, "notActive"}, {TvState::devModeOff, "devModeOff"},
    {TvState::unknown, "unknown"},
};

}  // namespace

std::string_view stateName(TvState state) {
  for (const auto& [named, name] : kStateNames) {
    if (named == state) return name;
  }
  return "absent";
}

TvState judgeTvState(SdbSeen sdb, const InfoSeen& seen,
                     const std::vector<std::string>& ownAddresses) {
  if (sdb == SdbSeen::identified) return TvState::ready;
  if (sdb == SdbSeen::dropped) return TvState::wrongHost;
  if (seen.info && seen.info->samsungTV) {
    const TvInfo& info = *seen.info;
    switch (info.developerMode) {
      case DeveloperMode::off:
        return TvState::devModeOff;
      case DeveloperMode::unknown:
        return TvState::unknown;
      case DeveloperMode::on:
        break;
    }
    // "On" without an address is how some sets say off.
    if (info.developerIP.empty() || info.developerIP == "0.0.0.0") return TvState::devModeOff;
    const bool ours =
        std::find(ownAddresses.begin(), ownAddresses.end(), info.developerIP) != ownAddresses.end();
    return ours ? TvState::notActive : TvState::wrongHost;
  }
  if (!seen.info && seen.denied) return TvState::unknown;
  return TvState::absent;
}

void takeNames(DiscoveredTV& tv, const TvInfo& info) {
  tv.Name = info.name;
  tv.ModelName = info.modelName;
  tv.ModelYear = info.modelYear;
  // Where the capability list was silent, the model year is the best word on the platform.
  tv.PlatformVersion = platformOf(tv.PlatformVersion, info.modelYear);
}

}  // namespace kivano
