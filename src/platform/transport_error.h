// A transport error as a value: the library's own wording beside its cause, which is what the
// user's next step depends on (never the wording, which differs between systems).
#pragma once

#include <boost/system/error_code.hpp>

#include "base/result.h"

namespace kivano {

// An error on an open connection (or of its set-up): refused, timed out, closed, unreachable.
Error transportError(const boost::system::error_code& ec);

// An error of a dial: one that ran out of time got no answer at all, so the address, not the
// peer, is the question.
Error dialError(const boost::system::error_code& ec);

}  // namespace kivano
