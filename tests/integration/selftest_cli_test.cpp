// The self-test command line as a tester uses it: the executable with a mode word and its
// positional arguments. The scan mode is never run here: it would dial this machine's network.
#include <gtest/gtest.h>

#include "support/process.h"
#include "support/test_paths.h"

namespace kivano::test {
namespace {

// Runs the built executable to its end and returns its exit code, standard output and standard
// error. The tests compare these mostly as whole strings, so a stray line on either stream fails
// them.
RunResult selftest(std::vector<std::string> args) {
  return runProcess(executablePath(), args, {}, std::chrono::seconds(20));
}

TEST(SelftestAuth, PrintsTheCredentialsRecordOrNull) {
  struct Case {
    std::string text, out;
  } cases[] = {
      {"/signin/callback?access_token=t%3Cx&userId=u1&inputEmailID=a%40b.com",
       "{\"AccessToken\":\"t\\u003cx\",\"UserID\":\"u1\",\"Email\":\"a@b.com\"}\n"},
      {R"({"access_token":"t","user_id":1000000})",
       "{\"AccessToken\":\"t\",\"UserID\":\"1e+06\",\"Email\":\"\"}\n"},
      {"/favicon.ico&", "null\n"},
      {"", "null\n"},
  };
  for (const auto& c : cases) {
    auto run = selftest({"-selftest-auth", c.text, "ignored extra argument"});
    EXPECT_EQ(run.exitCode, 0) << c.text;
    EXPECT_EQ(run.out, c.out) << c.text;
    EXPECT_EQ(run.err, "") << c.text;
  }
}

TEST(SelftestCommandLine, TooFewArgumentsGiveOneErrorLine) {
  // Each command is one argument short of what it needs.
  const std::vector<std::vector<std::string>> cases = {
      {"-selftest-auth"},
      {"-selftest-csr", "key.der", "a@b.com"},
      {"-selftest-resign", "key.der", "cert.pem"},
      {"-selftest-install", "127.0.0.2"},
  };
  for (const auto& args : cases) {
    auto run = selftest(args);
    EXPECT_EQ(run.exitCode, 1) << args[0];
    EXPECT_EQ(run.out, "") << args[0];
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(run.err.rfind("error: usage: " + args[0] + " ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

TEST(SelftestCommandLine, UnknownModeWords) {
  for (std::string word : {"-selftest", "-selftest-AUTH", "-selftest-authx"}) {
    // Three further arguments rule out a usage error, so only the mode word can be at fault. It
    // must match whole and in the same case.
    auto run = selftest({word, "x", "y", "z"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "error: unknown selftest " + word + "\n");
  }
}

}  // namespace
}  // namespace kivano::test
