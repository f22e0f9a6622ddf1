// The completion token of our coroutines: `co_await op(..., kAwait)` gives a tuple of the error
// code and the results instead of throwing, so each failure is handled where it happens.
#pragma once

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace kivano {

inline constexpr auto kAwait = boost::asio::as_tuple(boost::asio::use_awaitable);

}  // namespace kivano
