// What the TV link found, as the page's events carry it: the TV's page form (a ready TV of a
// scan and the TV of a connect alike), a TV that is not ready yet, a device that gave no
// identification, and a TV's platform against what the embedded package requires. The one place
// where the TV link's records become the events' records.
#pragma once

#include <string>

#include "base/records.h"
#include "run/events.h"
#include "tv/scan.h"

namespace kivano {

// A TV's platform version (empty when unknown) and whether it is below what the embedded
// package requires: only a known version is ever too old.
struct PagePlatform {
  std::string version;
  bool tooOld = false;
};
PagePlatform pagePlatform(std::string version);

events::Tv pageTv(const DiscoveredTV& tv);
events::NotReadyTv pageNotReadyTv(const NotReadyTV& tv);
events::UnidentifiedDevice pageUnidentified(const Unidentified& device);

}  // namespace kivano
