// The Samsung sign-in callback listener. While an install waits for sign-in, a small HTTP server
// on 127.0.0.1:4794 answers every request, whatever its path or method, with a short Turkish page
// and hands the first credentials found in a request (target and body, see credential_parser.h) to
// the waiting install; what its pages and its refusal say is the caller's. Only requests to its own
// name (Host 127.0.0.1:4794 or localhost:4794) that come from the account service, from no page at
// all or from a redirect (Origin absent, the account service's or "null") are answered so. It does
// not build or open the sign-in page; the install does that.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/records.h"
#include "base/result.h"

namespace kivano {

inline constexpr unsigned short kSignInPort = 4794;
// Where the account service sends the browser back to; given to it unencoded.
inline constexpr std::string_view kSignInCallbackAddress = "http://localhost:4794/signin/callback";

// Who comes first: the listener taking credentials, or the end of the wait (the user's cancel, the
// deadline). Whichever comes first wins; the browser tab hears that its sign-in was accepted only
// for credentials that were taken, and a wait whose credentials were taken can no longer end
// without them. Safe to use from any thread.
class SignInDecision {
 public:
  enum class Take {
    taken,    // these are the credentials of the wait
    already,  // the wait has the first credentials of the listener's life already
    tooLate,  // the wait ended before, without credentials
  };
  // The listener offers credentials it found in a request.
  Take take(const SamsungAuth& credentials);
  // Ends the wait without credentials: false when credentials were taken before.
  bool close();
  // The credentials taken, if any.
  std::optional<SamsungAuth> taken() const;

 private:
  mutable std::mutex mu_;
  bool closed_ = false;
  std::optional<SamsungAuth> taken_;
};

// What the sign-in tab reads, in the caller's words: each page's title, heading and paragraph, and
// the refusal's plain text.
struct SignInPages {
  struct Page {
    std::string heading, text;
  };
  std::string title;    // of every page
  Page signedIn;        // the credentials were taken: the install goes on in the wizard's tab
  Page waiting;         // no credentials in this request: the sign-in is still awaited
  Page stopped;         // credentials after the wait ended without them: not used
  std::string refused;  // a request from anywhere but the sign-in's way back
};

// Listens on 127.0.0.1:4794 until credentials arrive, the deadline passes (then the error's cause
// is ErrorCause::timedOut) or the awaiting coroutine is cancelled (then the error is "sign-in
// cancelled"). The port is released before it returns; requests still being answered get 2 s.
// Fails at once with the port message when the port cannot be opened. `decision` lets the caller
// end the wait only while no credentials were taken; without one the listener makes its own.
boost::asio::awaitable<Result<SamsungAuth>> waitForSamsungAuth(
    std::chrono::steady_clock::time_point deadline, SignInPages pages,
    std::shared_ptr<SignInDecision> decision = nullptr);

}  // namespace kivano
