/*
 * Tests a Boost error code against groups of known codes in turn; one that matches no group,
 * success included, keeps the cause unknown.
 */
#include "platform/transport_error.h"

#include <boost/asio/error.hpp>
#include <boost/beast/core/error.hpp>

namespace kivano {

namespace asio = boost::asio;

Error transportError(const boost::system::error_code& ec) {
  ErrorCause cause = ErrorCause::unknown;
  if (ec == asio::error::connection_refused) {
    cause = ErrorCause::refused;
  } else if (ec == boost::beast::error::timeout || ec == asio::error::timed_out) {
    // Beast reports its own stream timer with its own code, the system's TCP timeout arrives as
    // timed_out, so both are tested.
    cause = ErrorCause::timedOut;
  } else if (ec == asio::error::eof || ec == asio::error::connection_reset ||
             ec == asio::error::connection_aborted || ec == asio::error::broken_pipe) {
    cause = ErrorCause::closed;
  } else if (ec == asio::error::host_unreachable || ec == asio::error::network_unreachable) {
    cause = ErrorCause::noAnswer;
  }
  return Error{ec.message(), cause};
}

Error dialError(const boost::system::error_code& ec) {
  Error error = transportError(ec);
  // Other causes pass through unchanged: a refused dial stays refused.
  if (error.cause == ErrorCause::timedOut) error.cause = ErrorCause::noAnswer;
  return error;
}

}  // namespace kivano
