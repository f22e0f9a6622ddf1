// What the user can do about a failed install: the known ways an install fails, each with its
// explanation. The TV step is judged by the TV installer's own output through one table (what
// the TV says → family → the sentence with the one thing to do → whether trying again helps),
// the steps before it by where the install stopped and the error's cause (never by the
// platform's wording). Pure code apart from the account service's host, read from the settings
// where a sentence names it.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "words/failure_family.h"

namespace kivano {

// What is known of a TV's platform, for the verdicts that depend on it and the sentence that says
// a TV is too old.
struct TvPlatformFacts {
  std::string name;       // as the TV calls itself; empty when unknown
  std::string modelName;  // "UE40KU6000"; empty when unknown
  int modelYear = 0;      // 0 when unknown
  std::string version;    // the TV's platform version, as it said it or its year suggests
  std::string required;   // the version the package requires; empty when unknown
};

// The TV's platform is known and below the one the package requires.
bool tooOld(const TvPlatformFacts& tv);

// A TV too old for the package: family too_old, the facts (its name and model, its year or
// version) and the first model year that takes it.
FailureExplanation explainTooOld(const TvPlatformFacts& tv);

// Whether the install tries the TV step again by itself after a verdict.
enum class TvRetry {
  no,     // another attempt would meet the same verdict
  once,   // one more attempt after a short pause (a passing trouble, a copy the next one clears)
  clock,  // the TV's clock is behind the permission's start: again until it has caught up
};

struct InstallVerdict {
  FailureExplanation explained;
  TvRetry retry = TvRetry::once;
};

// The TV installer's output judged by the first row of the table it matches; `tv` is what is
// known of the TV (a bare refusal from a TV below the package's platform is too_old). Families:
// clock_behind, author_mismatch, storage_full, privilege_level, certificate_damaged,
// half_installed, too_old, certificate_chain, certificate (any other "install failed[118"), else
// generic. Lines the TV prints that are no failure ("uninstall failed[132]": nothing was there to
// remove) are passed over.
InstallVerdict judgeInstallerOutput(std::string_view installerOutput, const TvPlatformFacts& tv);

// The same for a TV of which nothing is known.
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
