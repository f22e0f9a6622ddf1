// Finding the TVs of this computer's networks: a fast, parallel reachability pass that dials
// every other address of each network's /24 on the SDB port (each network at most 48 at once,
// 420 ms each, 6 s for the pass), then a strictly sequential identification of the addresses
// that answered, network by network, in the order their connections succeeded.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/records.h"
#include "platform/local_addresses.h"

namespace kivano {

// A device that accepted the scan's connection and then gave no identification (closed, reset or
// silent on the handshake): what a TV does when its Host PC IP names another computer.
struct Unidentified {
  std::string ip;
  std::string localIp;  // this computer's address on that connection
};

struct ScanResult {
  std::vector<DiscoveredTV> tvs;  // best-ranked network first
  std::vector<Unidentified> unidentified;
};

inline constexpr std::size_t kMostScannedNetworks = 4;

// The host addresses whose /24 the scan covers: for each /24 of the candidates that are no
// tunnel, its best-ranked candidate, best first, at most kMostScannedNetworks.
std::vector<std::string> scanHosts(const std::vector<LocalAddress>& ranked);

// Scans the /24 of each host address side by side, then identifies the responders. Never fails;
// takes at most about 6 s plus the identification of the responders.
boost::asio::awaitable<ScanResult> scanNetworks(std::vector<std::string> hostIPs);

// The TVs of one host address's /24, or none when no TV was kept (including a host address
// without a full stop).
boost::asio::awaitable<std::optional<std::vector<DiscoveredTV>>> scanSubnet(std::string hostIP);

// The addresses tried: the host's /24 (the text up to its last full stop) with host numbers 1 to
// 254, the host address itself left out. Empty when the address holds no full stop.
std::vector<std::string> scanCandidates(const std::string& hostIP);

// Identifies the responders one after another, keeping their order; none when none is kept.
boost::asio::awaitable<std::optional<std::vector<DiscoveredTV>>> identifyResponders(
    std::vector<std::string> responders);

}  // namespace kivano
