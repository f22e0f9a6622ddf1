// A name resolver that never answers, for checking that a deadline holds however long the
// system resolver would wait. The test's own resolv.conf (and nsswitch.conf: only files, then DNS)
// is bind-mounted over the system's in a mount namespace that only the calling code's thread
// sees, and names a server in a network namespace of the test's own that takes every query and
// answers none: the resolver waits out `timeout:30 attempts:5`, two and a half minutes. No
// query leaves the test's namespace.
#pragma once

#include <functional>
#include <string>

namespace kivano::test {

inline constexpr int kSilentResolverSeconds = 30 * 5;  // the resolver's own patience

// Runs `body` on a thread of its own that sees the silent resolver (and so do the threads it
// starts, such as an io_context's resolver thread), and waits for it. Returns an empty text when
// `body` ran, otherwise why it could not (no root, no namespaces): the caller skips.
std::string withSilentResolver(const std::function<void()>& body);

}  // namespace kivano::test
