// The hand-over between a producer on a task of its own and a taker with a deadline, which the
// install's key and sign-in, the name lookup and the TV's information reading all lean on.
#include "platform/handover.h"

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <stdexcept>
#include <thread>

#include "platform/run_to_end.h"

namespace kivano {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Far beyond any honest wait on a loaded machine: it only rules out a hang.
constexpr Clock::duration kLongAfter = 30s;

// A gate the producer waits at until the test opens it, before or after the producer came to it.
// Opening ends the wait from outside, so the producer goes on whether or not it may be stopped.
using Gate = asio::steady_timer;

std::unique_ptr<Gate> closedGate(const asio::any_io_executor& executor) {
  return std::make_unique<Gate>(executor, Clock::time_point::max());
}

void open(Gate& gate) {
  gate.expires_at(Clock::time_point::min());
}

enum class Producer { answers, fails, throwsAtOnce, throwsLater };

// What each kind of producer does once its gate opens (or at once when there is none).
asio::awaitable<Result<int>> produce(Producer kind, Gate* gate) {
  if (kind == Producer::throwsAtOnce) throw std::runtime_error("disk on fire");
  if (gate) co_await gate->async_wait(kAwait);
  switch (kind) {
    case Producer::answers:
      co_return 7;
    case Producer::fails:
      co_return Error{"connection refused", ErrorCause::refused};
    default:
      throw std::runtime_error("disk on fire");
  }
}

std::string describe(const Result<int>& result) {
  return result ? std::to_string(result.value()) : "error: " + result.error().message;
}

// The taker gets the result whenever it came before the deadline, also when it was in before
// the taker asked, and its own error when the deadline came first. The producer's result after
// that is left in the hand-over, which goes with the producer's task.
TEST(Handover, ResultBeforeTheDeadlineOrTheTakersErrorAfterIt) {
  struct Case {
    const char* name;
    Producer producer;
    bool gateOpensBeforeDeadline;  // else the producer waits until after the taker gave up
    bool readyBeforeTake;
    std::string taken;
    ErrorCause cause = ErrorCause::unknown;
  } cases[] = {
      {"in before the taker asks", Producer::answers, true, true, "7"},
      {"in before the deadline", Producer::answers, true, false, "7"},
      {"an error handed over", Producer::fails, true, false, "error: connection refused",
       ErrorCause::refused},
      {"the deadline first", Producer::answers, false, false, "error: the reading came too late",
       ErrorCause::timedOut},
      {"the deadline before a failure", Producer::fails, false, false,
       "error: the reading came too late", ErrorCause::timedOut},
  };
  for (const auto& c : cases) {
    std::weak_ptr<Handover<int>> left;
    ErrorCause cause = ErrorCause::unknown;
    const std::string taken = runToEnd([&]() -> asio::awaitable<std::string> {
      const auto executor = co_await asio::this_coro::executor;
      auto gate = closedGate(executor);
      auto handover = startHandover<int>(
          executor, [&c, gate = gate.get()] { return produce(c.producer, gate); });
      left = handover;
      Clock::time_point deadline = Clock::now() + kLongAfter;
      if (c.readyBeforeTake) {
        open(*gate);
        while (!handover->ready()) co_await sleepFor(1ms);
        deadline = Clock::now() - 1s;  // passed already: a result that is in still counts
      } else if (c.gateOpensBeforeDeadline) {
        asio::post(executor, [&gate] { open(*gate); });  // once the taker waits
      } else {
        deadline = Clock::now() + 20ms;
      }
      Error late{"the reading came too late", ErrorCause::timedOut};
      Result<int> result = co_await handover->take(deadline, late);
      // Woken by the result, not by the deadline.
      if (c.gateOpensBeforeDeadline && !c.readyBeforeTake) {
        EXPECT_LT(Clock::now(), deadline) << c.name;
      }
      cause = result ? ErrorCause::unknown : result.error().cause;
      handover.reset();
      open(*gate);  // a late producer still ends, into a hand-over nobody takes from
      co_return describe(result);
    }());
    EXPECT_EQ(taken, c.taken) << c.name;
    EXPECT_EQ(cause, c.cause) << c.name;
    EXPECT_TRUE(left.expired()) << c.name;
  }
}

TEST(Handover, AProducerThatThrowsHandsOverTheExceptionsText) {
  for (Producer producer : {Producer::throwsAtOnce, Producer::throwsLater}) {
    const std::string taken = runToEnd([&]() -> asio::awaitable<std::string> {
      const auto executor = co_await asio::this_coro::executor;
      auto gate = closedGate(executor);
      auto handover =
          startHandover<int>(executor, [&, gate = gate.get()] { return produce(producer, gate); });
      open(*gate);
      Error late{"too late"};
      Result<int> result = co_await handover->take(Clock::now() + kLongAfter, late);
      co_return describe(result);
    }());
    EXPECT_EQ(taken, "error: disk on fire");
  }
}

// A producer that answers a stop with an error of its own, and one that cannot be stopped (a
// name lookup in the system's resolver): the first is heard at once, well before the taker's
// deadline; the second leaves the taker its own error at the deadline.
TEST(Handover, StopEndsWhatTheProducerAwaits) {
  struct Case {
    const char* name;
    bool stoppable;
    std::string taken;
  } cases[] = {
      {"stoppable", true, "error: stopped"},
      {"cannot be stopped", false, "error: too late"},
  };
  for (const auto& c : cases) {
    const auto started = Clock::now();
    const std::string taken = runToEnd([&]() -> asio::awaitable<std::string> {
      const auto executor = co_await asio::this_coro::executor;
      auto gate = closedGate(executor);
      auto handover =
          startHandover<int>(executor, [&c, gate = gate.get()]() -> asio::awaitable<Result<int>> {
            if (!c.stoppable) {
              co_await asio::this_coro::reset_cancellation_state(
                  [](asio::cancellation_type) { return asio::cancellation_type::none; });
            }
            co_await gate->async_wait(kAwait);
            if ((co_await asio::this_coro::cancellation_state).cancelled() !=
                asio::cancellation_type::none) {
              co_return Error{"stopped"};
            }
            co_return 7;
          });
      asio::post(executor, [&handover] { handover->stop(); });
      Error late{"too late"};
      const auto deadline = Clock::now() + (c.stoppable ? kLongAfter : 50ms);
      Result<int> result = co_await handover->take(deadline, late);
      open(*gate);
      co_return describe(result);
    }());
    EXPECT_EQ(taken, c.taken) << c.name;
    EXPECT_LT(Clock::now() - started, kLongAfter) << c.name;
  }
}

TEST(Handover, StopOnceTheResultIsInChangesNothing) {
  const std::string taken = runToEnd([]() -> asio::awaitable<std::string> {
    const auto executor = co_await asio::this_coro::executor;
    auto handover =
        startHandover<int>(executor, [] { return produce(Producer::answers, nullptr); });
    while (!handover->ready()) co_await sleepFor(1ms);
    handover->stop();
    Error late{"too late"};
    Result<int> result = co_await handover->take(Clock::now() + kLongAfter, late);
    co_return describe(result);
  }());
  EXPECT_EQ(taken, "7");
}

// The producer runs on the I/O context's thread and the taker waits on a thread of its own, with
// results coming in at every moment of its wait (the thread sanitizer build watches the two).
TEST(Handover, TakenFromAnotherThread) {
  asio::io_context producers;
  auto work = asio::make_work_guard(producers);
  std::thread producing([&] { producers.run(); });
  for (int round = 0; round < 40; ++round) {
    const auto pause = std::chrono::microseconds(round % 8 * 250);
    auto handover =
        startHandover<int>(producers.get_executor(), [pause]() -> asio::awaitable<Result<int>> {
          co_await sleepFor(pause);
          co_return 42;
        });
    Error late{"too late"};
    const auto deadline = Clock::now() + kLongAfter;
    Result<int> result = runToEnd(handover->take(deadline, late));
    EXPECT_EQ(describe(result), "42") << round;
    EXPECT_LT(Clock::now(), deadline) << round;
  }
  // A taker that gives up first; the result that comes after it lands without harm.
  auto gate = closedGate(producers.get_executor());
  auto handover = startHandover<int>(producers.get_executor(),
                                     [&gate] { return produce(Producer::answers, gate.get()); });
  Error late{"too late"};
  Result<int> result = runToEnd(handover->take(Clock::now() + 20ms, late));
  EXPECT_EQ(describe(result), "error: too late");
  asio::post(producers, [&gate] { open(*gate); });
  work.reset();
  producing.join();
  EXPECT_TRUE(handover->ready());
}

}  // namespace
}  // namespace kivano
