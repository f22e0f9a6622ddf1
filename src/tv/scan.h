// Finding the TVs of this computer's networks. A fast, parallel reachability pass dials every
// other address of each network's /24 on the SDB port and the information service's port side
// by side (each network at most 48 addresses at once, 420 ms per dial, 6 s for the pass); the
// information of the addresses that answered is read in parallel as soon as they answer, while
// the SDB responders are identified strictly one after another, network by network, in the order
// their connections succeeded. Each address is then judged once: ready, or the step it misses.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <string>
#include <vector>

#include "base/records.h"
#include "platform/local_addresses.h"
#include "tv/tv_info.h"
#include "tv/tv_state.h"

namespace kivano {

// A device that accepted the scan's connection and then gave no handshake (closed, reset, silent
// or garbled): what a TV does when its Host PC IP names another computer.
struct Unidentified {
  std::string ip;
  std::string localIp;  // this computer's address on that connection
};

// A TV that answered but cannot be installed on yet, and the step it misses.
struct NotReadyTV {
  std::string ip;
  std::string localIp;                // this computer's address on the TV's network
  TvState reason = TvState::unknown;  // wrongHost, notActive, devModeOff or unknown
  TvInfo info;                        // what it said of itself; empty texts where unknown
};

struct ScanResult {
  std::vector<DiscoveredTV> tvs;  // ready, best-ranked network first
  std::vector<Unidentified> unidentified;
  std::vector<NotReadyTV> notReady;  // by network, then by address
  // What the scan saw, for the log (English): per network what was tried and what answered, and
  // a line for each address that answered more than a refusal.
  std::vector<std::string> seen;
};

inline constexpr std::size_t kMostScannedNetworks = 4;

// The host addresses whose /24 the scan covers: for each /24 of the candidates that are no
// tunnel, its best-ranked candidate, best first, at most kMostScannedNetworks.
std::vector<std::string> scanHosts(const std::vector<LocalAddress>& ranked);

// Scans the /24 of each host address side by side, then identifies the responders with probeTV
// and judges what the others said; `ownAddresses` are this computer's addresses (a TV's
// Developer-mode host among them is this computer). Never fails; takes at most about 6 s for the
// pass plus the identification of the SDB responders, and the information at most 2 s beyond the
// pass. A host address without a full stop adds nothing.
boost::asio::awaitable<ScanResult> scanSubnet(std::vector<std::string> hostIPs,
                                              std::vector<std::string> ownAddresses);

// The addresses tried: the host's /24 (the text up to its last full stop) with host numbers 1 to
// 254, the host address itself left out. Empty when the address holds no full stop.
std::vector<std::string> scanCandidates(const std::string& hostIP);

}  // namespace kivano
