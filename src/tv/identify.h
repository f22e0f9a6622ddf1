// Reaching a TV and identifying it: dialling its SDB port, the quiet probe the scan uses, the
// explicit connect for an address the user chose, reading the DUID, and reading the capability
// list (the install's tool directory, the TV's platform version). probeTV and connectAndReadDUID
// own their connection from dial to close; the other operations work on a connection their caller
// owns. The reads change nothing on the TV, so a read that brought nothing is tried once more on
// the same connection; nothing else is repeated here.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <optional>
#include <string>

#include "base/records.h"
#include "base/result.h"
#include "tv/link.h"
#include "tv/text.h"
#include "tv/tv_state.h"

namespace kivano {

inline constexpr unsigned short kSdbPort = 26101;

// Opens a TCP connection to port 26101 of the address within `timeout`, name lookup included. An
// address holding a colon must be an IPv6 literal (so "a.b.c.d:port" fails); a dotted IPv4
// literal is dialled as it is; any other name goes through the platform's name lookup.
boost::asio::awaitable<Result<SdbConnection>> dialTV(std::string address,
                                                     std::chrono::milliseconds timeout);

// The same for any other port of the TV (its information service).
boost::asio::awaitable<Result<boost::beast::tcp_stream>> dialPort(
    std::string address, unsigned short port, std::chrono::milliseconds timeout);

// How far an identification got.
enum class Reached {
  nothing,    // no connection: the dial was refused, got no answer, or was never made
  connected,  // TCP connected, and then no handshake came of it
  handshake,  // the TV answered the handshake, and then reading its DUID failed
  duid,       // the DUID services answered (the DUID may still be empty)
};

// What an identification of one address learnt.
struct Identification {
  Result<DiscoveredTV> tv = Error{};  // or why not: the dial's, the handshake's or the DUID's error
  std::string localIp;  // this computer's address on the connection, once TCP connected
  Reached reached = Reached::nothing;
  std::string rawDuid;  // what the DUID services printed, once the handshake succeeded
  // The platform version the capability list gave, read once the DUID was; empty when it said none.
  std::string platformVersion;
};

// What the identification says of the address's SDB port. Where it ended decides, not how: a TV
// whose Host PC IP names another computer closes, resets, stays silent or sends garbage in place
// of its handshake, while one that completed the handshake is in Developer mode for this
// computer, whatever broke off afterwards.
SdbSeen sdbSeen(const Identification& identification);

// The dial timeout of the quiet identification, the scan's and the watch's.
inline constexpr std::chrono::milliseconds kProbeDialTimeout{2000};

// The scan's quiet identification of the TV at `address` (8 s after the dial): handshake, DUID,
// capability list. A TV whose DUID services printed nothing is identified with an empty DUID.
boost::asio::awaitable<Identification> probeTV(std::string address,
                                               std::chrono::milliseconds dialTimeout);

// The identification of an address the user chose (4.5 s dial, then 10 s); an empty DUID is an
// error that quotes what the DUID services printed.
boost::asio::awaitable<Identification> connectAndReadDUID(std::string address);

struct DuidReading {
  std::string duid;  // sanitized, possibly empty
  std::string raw;   // what the DUID services printed
  std::optional<Error> error;
};

// Reads the DUID on a connection after the handshake, asking the second service when the first
// one's answer calls for it; when both brought nothing (a slow or old set, or one that closed the
// stream before accepting it), both are asked once more.
boost::asio::awaitable<DuidReading> readDUID(SdbConnection& connection);

// The TV's capability list, read once more when the first stream brought nothing or failed; empty
// when both did. An error only when the connection itself ended on the way: nothing more can be
// done on it.
boost::asio::awaitable<Result<Capabilities>> readCapabilities(SdbConnection& connection);

}  // namespace kivano
