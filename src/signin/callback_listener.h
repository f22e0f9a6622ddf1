// The Samsung sign-in callback listener. While an install waits for sign-in, a small HTTP server
// on 127.0.0.1:4794 answers every request, whatever its path or method, with a short Turkish page
// and hands the first credentials found in a request (target and body, see credential_parser.h) to
// the waiting install. It does not build or open the sign-in page; the install does that.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <string_view>

#include "base/records.h"
#include "base/result.h"

namespace kivano {

inline constexpr unsigned short kSignInPort = 4794;
// Where the account service sends the browser back to; given to it unencoded.
inline constexpr std::string_view kSignInCallbackAddress = "http://localhost:4794/signin/callback";

// Listens on 127.0.0.1:4794 until credentials arrive, the deadline passes or the awaiting
// coroutine is cancelled (then the error is "sign-in cancelled"). The port is released before it
// returns; requests still being answered get 2 s. Fails at once with the port message when
// the port cannot be opened.
boost::asio::awaitable<Result<SamsungAuth>> waitForSamsungAuth(
    std::chrono::steady_clock::time_point deadline);

// True for the error that waitForSamsungAuth returns when its deadline passed.
bool isSignInDeadline(const Error& error);

}  // namespace kivano
