// Reading a TV's information service: GET /api/v2/ over plain HTTP on port 8001, and the same
// over TLS on 8002 when 8001 refuses, resets or gives no HTTP answer. Each attempt has 2 s from
// its dial to the last byte and reads at most 64 KiB of body; no redirect is followed, and
// nothing but the request line, Host and "Connection: close" is ever sent.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <chrono>
#include <optional>
#include <string>

#include "base/result.h"
#include "tv/tv_info.h"

namespace kivano {

inline constexpr unsigned short kInfoPort = 8001;
inline constexpr unsigned short kInfoTlsPort = 8002;
inline constexpr std::chrono::milliseconds kInfoAttemptTime{2000};

struct InfoReading {
  std::optional<TvInfo> info;  // from an answer 200 whose body is one JSON object
  unsigned status = 0;         // the HTTP status of the answer that counted; 0: no HTTP answer
  std::string summary;         // what each attempt saw, for the log: "8001 refused, 8002 200"

  // The service refused this computer (some TVs answer only their Developer-mode host).
  bool denied() const { return !info && (status == 401 || status == 404); }
};

// Reads the information after the caller's own dial of port 8001, `first`, made at `dialedAt`:
// over that connection when it opened; over TLS on 8002 when 8001 refused, reset or gave no HTTP
// answer, or gave no connection at all while `alive` says the address answered elsewhere.
boost::asio::awaitable<InfoReading> readTvInfo(std::string address,
                                               Result<boost::beast::tcp_stream> first,
                                               std::chrono::steady_clock::time_point dialedAt,
                                               bool alive);

// The same from the start, for one address: 8001 is dialled within its attempt's 2 s, and 8002
// tried whenever 8001 gave no HTTP answer.
boost::asio::awaitable<InfoReading> readTvInfo(std::string address);

}  // namespace kivano
