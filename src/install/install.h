// The install command, from the page's request to its final event: one install at a time,
// Samsung sign-in in the browser, a fresh key, the distributor certificate, the re-signed package
// and the TV step with one retry. Everything secret (credentials, key, certificate, package) lives
// in memory for one install and is never logged. The steps themselves live in their own modules.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "run/app.h"
#include "run/command_args.h"
#include "signing/rsa_key.h"
#include "words/install_failure.h"

namespace kivano {

inline constexpr auto kSignInWait = std::chrono::minutes(10);

// When the install's RSA key is made: from the start of the install, while the user signs in
// (what the program does), or only after the sign-in (kept for the benchmark that compares them).
enum class KeyStart { withInstall, afterSignIn };

// Makes the install's RSA key, on the CPU pool; empty: a fresh RSA-2048 key. Tests hand in one
// that fails.
using KeyMaker = std::function<Result<PrivateKey>()>;

// The install command: emits "installProgress" events and ends with "installSuccess",
// "installError" or "installCancelled".
boost::asio::awaitable<void> handleInstall(App& app, CommandArgs args);

// handleInstall with a sign-in wait of the caller's choosing (tests shorten it), for the
// benchmark the older order of making the key, and for tests a key maker of their own.
boost::asio::awaitable<void> runInstallCommand(App& app, CommandArgs args,
                                               std::chrono::steady_clock::duration signInWait,
                                               KeyStart keyStart = KeyStart::withInstall,
                                               KeyMaker makeKey = {});

// What the final event needs to know beyond the outcome.
struct InstallTrace {
  bool cancelled = false;                 // the user cancelled the wait for the sign-in
  bool reachedTV = false;                 // the failure, if any, came from the TV step
  std::string installerOutput;            // the last TV installer run's output
  std::optional<InstallVerdict> verdict;  // what the TV's last refusal was judged to be
  // The TV the install refused at once, before the sign-in: what was known of it said it cannot
  // take the package.
  std::optional<TvPlatformFacts> tooOldTV;
  std::optional<EarlyFailure> stoppedAt;  // where a failure before the TV step happened
  std::string validUntil;  // the distributor certificate's end of validity, YYYY-MM-DD, or empty
  std::string stage;       // the stage under way, for the log's start and end of each
  std::chrono::steady_clock::time_point stageStarted;
};

// The pipeline for one TV; `address` and `duid` are trimmed and non-empty. Progress goes out as
// "installProgress" events.
boost::asio::awaitable<Result<void>> install(App& app, std::string address, std::string duid,
                                             std::chrono::steady_clock::duration signInWait,
                                             InstallTrace& trace,
                                             KeyStart keyStart = KeyStart::withInstall,
                                             KeyMaker makeKey = {});

// Cancels the running install while it waits for the sign-in: the listener frees its port and
// the install ends with "installCancelled". Ignored at any other time, also once the listener
// has taken the credentials (the sign-in tab was told they were accepted).
boost::asio::awaitable<void> handleCancelInstall(App& app, CommandArgs args);

// Opens the same sign-in page again while the install waits for the sign-in; else nothing.
boost::asio::awaitable<void> handleReopenSignIn(App& app, CommandArgs args);

// The account service's sign-in page, leading back to the callback listener.
std::string signInPageAddress();

}  // namespace kivano
