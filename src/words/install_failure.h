// What the user can do about a failed install: the known ways an install fails, each with its
// explanation. The TV step is judged by the TV installer's own output, the steps before it by
// where the install stopped and the error's cause (never by the platform's wording). Pure code
// apart from the account service's host, read from the settings where a sentence names it.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "words/failure_family.h"

namespace kivano {

// Families of an install the TV refused: certificate_chain, clock_behind, author_mismatch,
// storage_full, certificate (any other "install failed[118"), else generic.
FailureExplanation explainInstallerOutput(std::string_view installerOutput);

// An install that stopped on something no family foresees (an exception, a wait cut short): family
// generic, a sentence of its own; the raw text stays with the caller, under "Ayrıntılar".
FailureExplanation explainUnexpectedFailure();

// An install request without address or DUID: family validation.
FailureExplanation explainInstallValidation();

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
// answer of the service), missing_file, package_failed. The sign-in timeout's message is already
// a sentence with the next step, and is its explanation.
FailureExplanation explainEarlyFailure(EarlyFailure where, const Error& error);

// The message of a key maker that failed with `why` (an exception's text).
std::string keyNotMadeMessage(std::string_view why);

}  // namespace kivano
