// A value that one task puts and another takes by a deadline. The producer runs on a task of its
// own and may outlive the taker (a name lookup that cannot be interrupted, a key being made, a
// reading that is no longer wanted): it keeps the hand-over alive and leaves its one result
// there, and the taker stops waiting at its deadline. An exception in the producer is handed
// over as an error. The taker (or anyone holding the hand-over) may stop the producer. The
// producer runs on the executor it was started on; the taker may wait on that one or on another
// (a thread of a test's own).
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/exception_text.h"
#include "base/result.h"
#include "platform/await.h"

namespace kivano {

template <class T>
class Handover {
 public:
  // Leaves the result; only the first one counts.
  void put(Result<T> result) {
    std::lock_guard lock(mu_);
    if (result_) return;
    result_.emplace(std::move(result));
    // The taker is woken on its own executor, and while the lock is held: a taker whose deadline
    // passed meanwhile cannot end, and take its executor along, before the wake-up is queued.
    if (waiting_) {
      const boost::asio::any_io_executor taker = waiting_->get_executor();
      boost::asio::dispatch(taker, [waiting = std::move(waiting_)] { waiting->cancel(); });
    }
  }

  bool ready() const {
    std::lock_guard lock(mu_);
    return result_.has_value();
  }

  // Cancels the producer's task (terminally): what it awaits ends early, and whatever it then
  // hands over (often an error) is the result. Does nothing once the result is in. Called on the
  // producer's executor.
  void stop() {
    if (!ready()) stopSignal_.emit(boost::asio::cancellation_type::terminal);
  }

  // The result once it is in, or `late` when `deadline` passes first. Taken once, on any
  // executor that runs one handler at a time.
  boost::asio::awaitable<Result<T>> take(std::chrono::steady_clock::time_point deadline,
                                         Error late) {
    auto waiting = std::make_shared<boost::asio::steady_timer>(
        co_await boost::asio::this_coro::executor, deadline);
    if (waitFor(waiting)) co_await waiting->async_wait(kAwait);
    co_return collect(std::move(late));
  }

 private:
  // Whether the taker must wait: no result yet, and put() now wakes it by cancelling `waiting`.
  bool waitFor(std::shared_ptr<boost::asio::steady_timer> waiting) {
    std::lock_guard lock(mu_);
    if (result_) return false;
    waiting_ = std::move(waiting);
    return true;
  }

  Result<T> collect(Error late) {
    std::lock_guard lock(mu_);
    waiting_.reset();
    if (!result_) return late;
    return std::move(*result_);
  }

  // The producer's task puts, the taker takes, each on its own executor.
  mutable std::mutex mu_;
  std::optional<Result<T>> result_;
  std::shared_ptr<boost::asio::steady_timer> waiting_;  // the taker's, while it waits
  // Bound to the producer's task. It lives here, in what the task itself keeps alive, because
  // the task's cancellation handler stays in the signal until the task has ended.
  boost::asio::cancellation_signal stopSignal_;

  template <class U, class Producer>
  friend std::shared_ptr<Handover<U>> startHandover(const boost::asio::any_io_executor& executor,
                                                    Producer produce);
};

// Starts `produce()` (an awaitable of Result<T>) on a task of its own and returns where its
// result will be handed over.
template <class T, class Producer>
std::shared_ptr<Handover<T>> startHandover(const boost::asio::any_io_executor& executor,
                                           Producer produce) {
  auto handover = std::make_shared<Handover<T>>();
  boost::asio::co_spawn(
      executor,
      [handover, produce = std::move(produce)]() mutable -> boost::asio::awaitable<void> {
        std::exception_ptr failure;
        try {
          handover->put(co_await produce());
        } catch (...) {
          failure = std::current_exception();
        }
        if (failure) {
          Result<T> failed = Error{describeException(failure)};
          handover->put(std::move(failed));
        }
      },
      boost::asio::bind_cancellation_slot(handover->stopSignal_.slot(), boost::asio::detached));
  return handover;
}

}  // namespace kivano
