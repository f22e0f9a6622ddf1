// Runs one coroutine to its end on an I/O context of its own and returns its result, so tests
// can call the TV link's awaitable operations like plain functions.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <chrono>
#include <exception>
#include <optional>

#include "tv/link.h"

namespace kivano::test {

template <class T>
T runCoroutine(boost::asio::awaitable<T> coroutine) {
  boost::asio::io_context io;
  std::optional<T> result;
  std::exception_ptr failure;
  boost::asio::co_spawn(
      io, [&]() -> boost::asio::awaitable<void> { result.emplace(co_await std::move(coroutine)); },
      [&](std::exception_ptr e) { failure = e; });
  io.run();
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

// An SDB connection to a test peer on 127.0.0.1, with a deadline for everything that follows.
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
