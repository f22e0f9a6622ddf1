// The TV link as the rest of the program uses it: identify one TV, scan the host's network for
// TVs, and push, install and launch the app. Every operation runs on the calling coroutine's
// executor and owns its own connection to the TV.
#pragma once

#include "json_text.h"
#include "sdb_identify.h"
#include "sdb_install.h"
#include "sdb_scan.h"
#include "shared_types.h"

namespace kivano {

// A discovered TV as written to JSON: {"ip", "banner", "duid"} in that order.
inline Value toValue(const DiscoveredTV& tv) {
  return Record{{{"ip", tv.IP}, {"banner", tv.Banner}, {"duid", tv.DUID}}};
}

}  // namespace kivano
