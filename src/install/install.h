// The install command, from the page's request to its final event: one install at a time,
// Samsung sign-in in the browser, a fresh key, the distributor certificate, the re-signed package
// and the TV step with one retry. Everything secret (credentials, key, certificate, package) lives
// in memory for one install and is never logged. The steps themselves live in their own modules.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "run/app.h"
#include "run/command_args.h"
#include "tv/failure_family.h"

namespace kivano {

inline constexpr auto kSignInWait = std::chrono::minutes(10);
inline constexpr std::string_view kAppId = "KivanoSgTV.KivanoSamsung";

// When the install's RSA key is made: from the start of the install, while the user signs in
// (what the program does), or only after the sign-in (kept for the benchmark that compares them).
enum class KeyStart { withInstall, afterSignIn };

// The install command: emits "installProgress" events and ends with "installSuccess",
// "installError" or "installCancelled".
boost::asio::awaitable<void> handleInstall(App& app, CommandArgs args);

// handleInstall with a sign-in wait of the caller's choosing (tests shorten it) and, for the
// benchmark, the older order of making the key.
boost::asio::awaitable<void> runInstallCommand(App& app, CommandArgs args,
                                               std::chrono::steady_clock::duration signInWait,
                                               KeyStart keyStart = KeyStart::withInstall);

// What the final event needs to know beyond the outcome.
struct InstallTrace {
  bool cancelled = false;                 // the user cancelled the wait for the sign-in
  bool reachedTV = false;                 // the failure, if any, came from the TV step
  std::string installerOutput;            // the last TV installer run's output
  std::optional<EarlyFailure> stoppedAt;  // where a failure before the TV step happened
};

// The pipeline for one TV; `address` and `duid` are trimmed and non-empty. Progress goes out as
// "installProgress" events.
boost::asio::awaitable<Result<void>> install(App& app, std::string address, std::string duid,
                                             std::chrono::steady_clock::duration signInWait,
                                             InstallTrace& trace,
                                             KeyStart keyStart = KeyStart::withInstall);

// Cancels the running install while it waits for the sign-in: the listener frees its port and
// the install ends with "installCancelled". Ignored at any other time.
boost::asio::awaitable<void> handleCancelInstall(App& app, CommandArgs args);

// Opens the same sign-in page again while the install waits for the sign-in; else nothing.
boost::asio::awaitable<void> handleReopenSignIn(App& app, CommandArgs args);

// Waits for key generation or re-signing still running on the CPU pool; afterwards the pool takes
// no more work. Pool work hands its result back through the I/O context to an install that refers
// to the App, so this runs once that context has stopped and before it and the App go.
void finishCpuWork();

// The account service's sign-in page, leading back to the callback listener.
std::string signInPageAddress();

}  // namespace kivano
