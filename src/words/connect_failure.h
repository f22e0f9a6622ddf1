// What the user can do about a TV that a connect did not reach, or reached while it was not
// ready: by the cause of the transport error (never by the platform's wording), and by the
// state the TV was judged to be in, naming the TV and the addresses involved. Pure code.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "tv/tv_state.h"
#include "words/failure_family.h"

namespace kivano {

// Families of a connect: connect_refused, connect_timeout (also a name lookup without an answer),
// connect_handshake (names `localIp`, this computer's address on the TV's network, as the one to
// enter on the TV), else connect_other.
FailureExplanation explainConnectFailure(ErrorCause cause, std::string_view localIp);

// A connect that did not reach a TV that is ready: the one step that is missing, naming the TV
// (`name` as it calls itself, empty when unknown), this computer's address on the TV's network
// (`localIp`) and, for another computer's, the one the TV holds (`developerIP`). For wrongHost,
// notActive and devModeOff their step; any other state gets the general guidance of unknown.
// The family stays the connect's own.
std::string explainTvState(TvState state, std::string_view name, std::string_view localIp,
                           std::string_view developerIP);

// The error of a connect that an exception ended, `what` being the exception's text.
std::string unexpectedConnectError(std::string_view what);

}  // namespace kivano
