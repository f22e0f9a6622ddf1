// The one HTTPS request to Samsung's TV distributor certificate service: the certification
// request goes out with the account's access token and user id, and the distributor certificate
// text comes back. The peer's certificate chain and host name are verified; 40 seconds bound the
// whole exchange. Nothing is retried here.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <string>

#include "base/result.h"

namespace kivano {

inline constexpr std::chrono::seconds kCertExchangeTime{40};

// The response body unchanged when it holds a certificate (see judgeCertAnswer); transport and
// TLS failures keep the library's wording, with their cause beside it (a name lookup that failed
// is lookupFailed, one still unanswered at the deadline lookupTimedOut). The host comes from
// certHost() and may carry a port. `time` bounds the whole exchange, name lookup included.
boost::asio::awaitable<Result<std::string>> fetchDistributorCert(
    std::string accessToken, std::string userId, std::string csr,
    std::chrono::steady_clock::duration time = kCertExchangeTime);

}  // namespace kivano
