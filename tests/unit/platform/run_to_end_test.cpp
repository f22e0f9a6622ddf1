#include "platform/run_to_end.h"

#include <gtest/gtest.h>

#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <memory>
#include <stdexcept>

#include "base/result.h"
#include "platform/await.h"

namespace kivano {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// The self-test's stages leave tasks behind (an information reading the scan no longer waits
// for); the stage's result comes back only once they have ended too, and an exception comes
// back as itself. Results need not be default-constructible.
TEST(RunToEnd, ReturnsOnceEverythingStartedHasEnded) {
  bool leftBehindEnded = false;
  std::unique_ptr<int> result = runToEnd([&]() -> asio::awaitable<std::unique_ptr<int>> {
    asio::co_spawn(
        co_await asio::this_coro::executor,
        [&]() -> asio::awaitable<void> {
          co_await sleepFor(20ms);
          leftBehindEnded = true;
        },
        asio::detached);
    co_return std::make_unique<int>(7);
  }());
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, 7);
  EXPECT_TRUE(leftBehindEnded);

  bool ran = false;
  runToEnd([&]() -> asio::awaitable<void> {
    co_await sleepFor(1ms);
    ran = true;
  }());
  EXPECT_TRUE(ran);

  EXPECT_THROW((void)runToEnd([]() -> asio::awaitable<Result<int>> {
                 co_await sleepFor(1ms);
                 throw std::runtime_error("disk on fire");
               }()),
               std::runtime_error);
}

}  // namespace
}  // namespace kivano
