// Errors travel as values: every operation that can fail returns a Result holding either its
// value or an Error with a message. Transport errors keep the library's own wording.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace kivano {

// Why an operation with a peer failed, independent of the platform's wording of it. Set where
// the library's error code or the peer's answer is seen; the message keeps that wording.
enum class ErrorCause {
  unknown,
  refused,         // the peer refused the connection
  noAnswer,        // the dial got no answer in time, or the address cannot be reached
  closed,          // the peer closed or reset an open connection
  timedOut,        // a deadline passed: on an open connection, or of a wait
  noHandshake,     // the peer never answered the protocol's opening handshake
  lookupFailed,    // the peer's host name could not be looked up
  lookupTimedOut,  // the resolver gave no answer for the peer's host name in time
  notAuthorized,   // the service answered that the credentials it was given are not accepted
  errorAnswer,     // the service answered, but with an error instead of the result
};

struct Error {
  std::string message;
  ErrorCause cause = ErrorCause::unknown;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Error error) : state_(std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }

  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

// For operations that only succeed or fail.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return error_; }

 private:
  Error error_;
  bool failed_ = false;
};

}  // namespace kivano
