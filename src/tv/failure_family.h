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

// An install that stopped on something no family foresees (an exception, a wait cut short): family
// generic, a sentence of its own; the raw text stays with the caller, under "Ayrıntılar".
FailureExplanation explainUnexpectedFailure();

// An install request without address or DUID: family validation.
FailureExplanation explainInstallValidation();

// Families of a connect: connect_refused, connect_timeout (also a name lookup without an answer),
// connect_handshake (names `localIp`,
// this computer's address on the TV's network, as the one to enter on the TV), else
// connect_other.
FailureExplanation explainConnectFailure(ErrorCause cause, std::string_view localIp);

// A connect that did not reach a TV that is ready: the one step that is missing, naming the TV
// (`name` as it calls itself, empty when unknown), this computer's address on the TV's network
// (`localIp`) and, for another computer's, the one the TV holds (`developerIP`). `state` is
// wrongHost, notActive, devModeOff or unknown; the family stays the connect's own.
std::string explainTvState(std::string_view state, std::string_view name, std::string_view localIp,
                           std::string_view developerIP);

// Where an install stopped before it reached the TV.
enum class EarlyFailure {
  signInPort,           // the sign-in's callback listener could not open its port
  signInTimeout,        // nobody signed in within the wait
  accountWithoutEmail,  // the account has no e-mail address for the certificate request
  key,                  // the key or the certificate request could not be made
  certificateService,   // the certificate service, judged further by the error's cause
  embeddedFile,         // a file built into the program is missing
  package,              // the package could not be re-signed
};

// Families of a failure before the TV step: signin_port, signin_timeout, account_email,
// key_failed, no_internet (the service's name could not be looked up in time), service_unreachable
// (refused, no answer, time-out, a broken connection), signin_rejected, service_error (any other
// answer of the service), missing_file, package_failed. Where `error`'s message is already this
// program's own sentence with the next step, it is the explanation.
FailureExplanation explainEarlyFailure(EarlyFailure where, const Error& error);

}  // namespace kivano
