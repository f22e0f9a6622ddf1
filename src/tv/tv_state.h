// Where a TV stands on the way to an install, judged from what its SDB port did and what its
// information service said of it. SDB is the fact (a TV that identified itself is ready, one that
// dropped the handshake holds another computer as Host PC IP); the information's developer
// fields are hints that only explain a closed SDB port, and never keep anyone from trying SDB.
// Pure code: no networking headers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/records.h"
#include "tv/tv_info.h"

namespace kivano {

enum class TvState {
  ready,       // SDB identified it: nothing left to do but install
  wrongHost,   // Developer mode is on for another computer: type this one's address, restart
  notActive,   // on for this computer, but the SDB port is closed: unplug the TV for 10 s
  devModeOff,  // the TV says Developer mode is off: the guide's Developer-mode steps
  unknown,     // a Samsung TV that does not say, or refuses to say: the general guidance
  absent,      // nothing of a TV answers
};

// "ready", "wrongHost", "notActive", "devModeOff", "unknown", "absent": the page's names.
std::string_view stateName(TvState state);

// What the SDB port did (sdbSeen in tv/identify.h tells it from an identification).
enum class SdbSeen {
  closed,      // refused or unanswered, or the identification broke off after the handshake
  identified,  // handshake and DUID services
  dropped,     // accepted the connection, then gave no handshake: closed, reset, silent, garbled
};

// What the information service said: its answer, or that it refused this computer (401, 404).
struct InfoSeen {
  std::optional<TvInfo> info;
  bool denied = false;
};

// The TV's state; `ownAddresses` are this computer's addresses. The scan, the watch and the
// connect all come here through judgeTV (tv/look.h). Absent when neither the SDB port
// nor a Samsung TV's information service answered (anything else on port 8001 is no TV of ours).
TvState judgeTvState(SdbSeen sdb, const InfoSeen& seen,
                     const std::vector<std::string>& ownAddresses);

// The TV's name, model and model year, as it said them on its information service; and its
// platform estimated from that year where its capability list did not say it.
void takeNames(DiscoveredTV& tv, const TvInfo& info);

}  // namespace kivano
