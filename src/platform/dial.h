// Dialling a host by a deadline: an address literal is dialled as it is, a host name is looked up
// first (lookUpHost) and its addresses tried in turn, all within the one deadline. It speaks no
// protocol on the connection and judges nothing of the peer.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <chrono>
#include <string>

#include "base/result.h"

namespace kivano {

// Connects `connection` to `host` (a name or an address literal, without brackets) on `port` (a
// number as text, or a service name) by `deadline`, which stays set on the connection for the
// caller's next steps. A failed connect is dialError's; a failed lookup keeps the lookup's own
// cause (lookupFailed, lookupTimedOut).
boost::asio::awaitable<Result<void>> dial(boost::beast::tcp_stream& connection, std::string host,
                                          std::string port,
                                          std::chrono::steady_clock::time_point deadline);

}  // namespace kivano
