// A value that one task puts and another takes by a deadline. The producer runs on a task of its
// own and may outlive the taker (a name lookup that cannot be interrupted, a key being made, a
// reading that is no longer wanted): it keeps the hand-over alive and leaves its one result
// there, and the taker stops waiting at its deadline. An exception in the producer is handed
// over as an error. The taker (or anyone holding the hand-over) may stop the producer. Both sides
// run on the same executor.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "base/exception_text.h"
#include "base/result.h"
#include "platform/await.h"

namespace kivano {

template <class T>
class Handover {
 public:
  explicit Handover(const boost::asio::any_io_executor& executor)
      : arrived_(executor, std::chrono::steady_clock::time_point::max()) {}

  // Leaves the result; only the first one counts.
  void put(Result<T> result) {
    if (result_) return;
    result_.emplace(std::move(result));
    arrived_.cancel();
  }

  bool ready() const { return result_.has_value(); }

  // Cancels the producer's task (terminally): what it awaits ends early, and whatever it then
  // hands over (often an error) is the result. Does nothing once the result is in.
  void stop() {
    if (!result_) stopSignal_.emit(boost::asio::cancellation_type::terminal);
  }

  // The result once it is in, or `late` when `deadline` passes first. Taken once.
  boost::asio::awaitable<Result<T>> take(std::chrono::steady_clock::time_point deadline,
                                         Error late) {
    if (!result_) {
      arrived_.expires_at(deadline);
      co_await arrived_.async_wait(kAwait);
    }
    if (!result_) co_return late;
    co_return std::move(*result_);
  }

 private:
  std::optional<Result<T>> result_;
  boost::asio::steady_timer arrived_;  // waited on by the taker; cancelled when the result is in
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
  auto handover = std::make_shared<Handover<T>>(executor);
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
