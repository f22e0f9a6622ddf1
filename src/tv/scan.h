// Finding the TVs of the host's /24 network: a fast, parallel reachability pass that dials every
// other address on the SDB port (at most 48 at once, 420 ms each, 6 s in all), then a strictly
// sequential identification of the addresses that answered, in the order their connections
// succeeded.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/records.h"

namespace kivano {

// The TVs found, or none when no TV was kept (including a host address without a full stop).
// Never fails; takes at most about 6 s plus the identification of the responders.
boost::asio::awaitable<std::optional<std::vector<DiscoveredTV>>> scanSubnet(std::string hostIP);

// The addresses tried: the host's /24 (the text up to its last full stop) with host numbers 1 to
// 254, the host address itself left out. Empty when the address holds no full stop.
std::vector<std::string> scanCandidates(const std::string& hostIP);

// Identifies the responders one after another, keeping their order; none when none is kept.
boost::asio::awaitable<std::optional<std::vector<DiscoveredTV>>> identifyResponders(
    std::vector<std::string> responders);

}  // namespace kivano
