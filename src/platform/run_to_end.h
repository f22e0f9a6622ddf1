// Runs one coroutine to its end on an I/O context of its own, on the calling thread, and returns
// its result: for the self-test's stages and for tests that call awaitable operations like plain
// functions. It returns once everything the coroutine started on that context has ended too. An
// exception the coroutine lets out is rethrown to the caller.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace kivano {

template <class T>
T runToEnd(boost::asio::awaitable<T> coroutine) {
  boost::asio::io_context io;
  // Kept here rather than handed to co_spawn's completion, which would need a T to make when the
  // coroutine throws.
  std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
  std::exception_ptr failure;
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        if constexpr (std::is_void_v<T>) {
          co_await std::move(coroutine);
        } else {
          result.emplace(co_await std::move(coroutine));
        }
      },
      [&](std::exception_ptr e) { failure = e; });
  io.run();
  if (failure) std::rethrow_exception(failure);
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

}  // namespace kivano
