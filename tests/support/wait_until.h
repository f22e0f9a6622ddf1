// Waiting in tests for something another thread or process does, without guessing how long it
// takes: a loaded machine (two compiles on two cores beside the tests) may take many times longer
// than a quiet one, so a test looks again and again instead of sleeping a fixed time.
#pragma once

#include <chrono>
#include <functional>

namespace kivano::test {

// How long to wait for something an honest run does in well under a second: far above any run
// on a loaded machine, yet short enough that a hang fails the test well before CTest's timeout.
inline constexpr std::chrono::milliseconds kHangLimit = std::chrono::seconds(30);

// Checks `done` every few milliseconds until it holds or `limit` has passed; whether it held.
// `done` is checked once more after the limit, so that a check that itself took long still counts.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kHangLimit);

}  // namespace kivano::test
