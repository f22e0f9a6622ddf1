/*
 * Polls a condition on the caller's thread against the steady clock, so changes to the system time
 * do not affect the limit.
 */
#include "support/wait_until.h"

#include <thread>

namespace kivano::test {

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

}  // namespace kivano::test
