#include "platform/listen.h"

#include <gtest/gtest.h>

namespace kivano {
namespace {

TEST(Listen, HostNamesOfTheLoopbackListener) {
  struct Case {
    std::string_view host;
    bool ours;
  } cases[] = {
      {"127.0.0.1:4794", true},   {"localhost:4794", true},   {"LocalHost:4794", true},
      {"127.0.0.1:47940", false}, {"127.0.0.1:479", false},   {"127.0.0.1:04794", false},
      {"127.0.0.1", false},       {"localhost", false},       {"", false},
      {":4794", false},           {"[::1]:4794", false},      {"evil.example:4794", false},
      {"localhost:4794:4794", false}, {"127.0.0.1 :4794", false}, {"x127.0.0.1:4794", false},
  };
  for (const auto& c : cases) EXPECT_EQ(namesLoopbackListener(c.host, 4794), c.ours) << c.host;
}

}  // namespace
}  // namespace kivano
