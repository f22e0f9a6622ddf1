// Looking up a host name by a deadline. The system resolver cannot be interrupted, and its own
// time-outs (resolv.conf's `timeout:` and `attempts:`) may add up to minutes: the lookup runs on
// a task of its own that may outlive the caller, and the caller stops waiting at the deadline.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <string>

#include "base/result.h"

namespace kivano {

// The addresses of `host` for `service` (a port number as text, or a service name). An error
// with cause lookupFailed when the resolver said the name cannot be looked up, lookupTimedOut
// when it had not answered by `deadline`.
boost::asio::awaitable<Result<boost::asio::ip::tcp::resolver::results_type>> lookUpHost(
    std::string host, std::string service, std::chrono::steady_clock::time_point deadline);

}  // namespace kivano
