// The install command, from the page's request to its final event: one install at a time,
// Samsung sign-in in the browser, a fresh key, the distributor certificate, the re-signed package
// and the TV step with one retry. Everything secret (credentials, key, certificate, package) lives
// in memory for one install and is never logged. The steps themselves live in their own modules.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <string>
#include <string_view>

#include "base/result.h"
#include "run/app.h"
#include "run/command_args.h"

namespace kivano {

inline constexpr auto kSignInWait = std::chrono::minutes(10);
inline constexpr std::string_view kAppId = "KivanoSgTV.KivanoSamsung";

// When the install's RSA key is made: from the start of the install, while the user signs in
// (what the program does), or only after the sign-in (kept for the benchmark that compares them).
enum class KeyStart { withInstall, afterSignIn };

// The install command: emits "installProgress" events and ends with "installSuccess" or
// "installError".
boost::asio::awaitable<void> handleInstall(App& app, CommandArgs args);

// handleInstall with a sign-in wait of the caller's choosing (tests shorten it) and, for the
// benchmark, the older order of making the key.
boost::asio::awaitable<void> runInstallCommand(App& app, CommandArgs args,
                                               std::chrono::steady_clock::duration signInWait,
                                               KeyStart keyStart = KeyStart::withInstall);

// The pipeline for one TV; `address` and `duid` are trimmed and non-empty. Progress goes out as
// "installProgress" events.
boost::asio::awaitable<Result<void>> install(App& app, std::string address, std::string duid,
                                             std::chrono::steady_clock::duration signInWait,
                                             KeyStart keyStart = KeyStart::withInstall);

// The account service's sign-in page, leading back to the callback listener.
std::string signInPageAddress();

}  // namespace kivano
