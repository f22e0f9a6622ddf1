// The completion token of our coroutines: `co_await op(..., kAwait)` gives a tuple of the error
// code and the results instead of throwing, so each failure is handled where it happens. And the
// one way a coroutine waits for time to pass.
#pragma once

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>

namespace kivano {

inline constexpr auto kAwait = boost::asio::as_tuple(boost::asio::use_awaitable);

// Waits until `deadline`; a cancelled wait ends early, without an error.
inline boost::asio::awaitable<void> sleepUntil(std::chrono::steady_clock::time_point deadline) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, deadline);
  co_await timer.async_wait(kAwait);
}

inline boost::asio::awaitable<void> sleepFor(std::chrono::steady_clock::duration pause) {
  co_await sleepUntil(std::chrono::steady_clock::now() + pause);
}

}  // namespace kivano
