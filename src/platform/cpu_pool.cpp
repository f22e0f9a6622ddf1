#include "platform/cpu_pool.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <future>
#include <thread>

namespace kivano {
namespace {

namespace asio = boost::asio;

asio::thread_pool& cpuPool() {
  static asio::thread_pool pool(2);
  return pool;
}

}  // namespace

// use_awaitable rather than kAwait: an exception thrown by the work is rethrown to the caller,
// which decides what it means (a key maker that ran out of memory).
asio::awaitable<void> runOnCpuPool(std::function<void()> work) {
  co_await asio::co_spawn(
      cpuPool(),
      [&]() -> asio::awaitable<void> {
        work();
        co_return;
      },
      asio::use_awaitable);
}

bool finishCpuWork(std::chrono::steady_clock::duration limit) {
  std::packaged_task<void()> join([] { cpuPool().join(); });
  auto joined = join.get_future();
  std::thread joiner(std::move(join));
  if (joined.wait_for(limit) != std::future_status::ready) {
    joiner.detach();
    return false;
  }
  joiner.join();
  return true;
}

}  // namespace kivano
