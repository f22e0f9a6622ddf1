/*
 * Checks which host texts count as naming the loopback listener on port 4794.
 */
#include "platform/listen.h"

#include <gtest/gtest.h>

namespace kivano {
namespace {

TEST(Listen, HostNamesOfTheLoopbackListener) {
  for (std::string_view host : {"127.0.0.1:4794", "localhost:4794", "LocalHost:4794"}) {
    EXPECT_TRUE(namesLoopbackListener(host, 4794)) << host;
  }
  // The port must match digit for digit, so 04794 fails, and a missing port or a dot after
  // localhost fails too.
  for (std::string_view host :
       {"127.0.0.1:47940", "127.0.0.1:479", "127.0.0.1:04794", "127.0.0.1", "localhost", "",
        ":4794", "[::1]:4794", "evil.example:4794", "localhost:4794:4794", "127.0.0.1 :4794",
        "x127.0.0.1:4794", "localhost.:4794"}) {
    EXPECT_FALSE(namesLoopbackListener(host, 4794)) << host;
  }
}

}  // namespace
}  // namespace kivano
