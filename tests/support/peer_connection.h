// An SDB connection to a test peer on 127.0.0.1, so that tests can drive the TV link's packet and
// stream layer against exact bytes.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <chrono>

#include "tv/link.h"

namespace kivano::test {

// Connected, with a deadline for everything that follows.
inline boost::asio::awaitable<SdbConnection> connectTo(unsigned short port,
                                                       std::chrono::seconds deadline) {
  boost::beast::tcp_stream stream(co_await boost::asio::this_coro::executor);
  co_await stream.async_connect(
      boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port),
      boost::asio::use_awaitable);
  SdbConnection connection(std::move(stream));
  connection.expires_after(deadline);
  co_return connection;
}

}  // namespace kivano::test
