// The CPU pool: two threads for work that would hold up the wizard's only I/O thread, such as
// RSA key generation, package re-signing and Windows' verification of a server's chain (which
// may fetch roots and revocation lists). The awaiting coroutine resumes on its own executor.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <optional>

namespace kivano {

// Runs `work` on the pool; an exception it throws is rethrown in the awaiting coroutine.
boost::asio::awaitable<void> runOnCpuPool(std::function<void()> work);

template <class T>
boost::asio::awaitable<T> onCpuPool(std::function<T()> work) {
  std::optional<T> result;
  co_await runOnCpuPool([&] { result.emplace(work()); });
  co_return std::move(*result);
}

// Waits up to `limit` for work still running on the pool; afterwards the pool takes no more
// work. Pool work hands its result back through an I/O context, so this runs once that context
// has stopped and before it goes. False when the work did not end in time: the pool's threads
// still run, and the process must then end without waiting for them (std::_Exit).
bool finishCpuWork(std::chrono::steady_clock::duration limit);

}  // namespace kivano
