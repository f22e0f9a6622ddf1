// What the user can do about a failure: the known ways an install or a connect fails, each with a
// short Turkish explanation that names the next step. Installs are judged by the TV installer's
// own output, connects by the cause of the transport error (never by the platform's wording).
// Pure code: no networking headers, no I/O. The raw output and error text stay with the caller.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace kivano {

struct FailureExplanation {
  std::string family;  // stable id the page may look at, e.g. "certificate_chain"
  std::string explanation;
};

// Families of an install the TV refused: certificate_chain, clock_behind, author_mismatch,
// storage_full, certificate (any other "install failed[118"), else generic.
FailureExplanation explainInstallerOutput(std::string_view installerOutput);

// An install request without address or DUID: family validation.
FailureExplanation explainInstallValidation();

// Families of a connect: connect_refused, connect_timeout, connect_handshake (names `localIp`,
// this computer's address on the TV's network, as the one to enter on the TV), else
// connect_other.
FailureExplanation explainConnectFailure(ErrorCause cause, std::string_view localIp);

}  // namespace kivano
