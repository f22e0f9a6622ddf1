// The real three-minute rule: a wizard that no page ever opens ends by itself.
#include <gtest/gtest.h>

#include <fstream>

#include "support/http_client.h"
#include "support/process.h"
#include "support/test_paths.h"

namespace kivano::test {
namespace {

using namespace std::chrono_literals;

TEST(Abandonment, WizardThatNoPageOpensEndsBetween180And190Seconds) {
  FakeBrowser browser;
  TempDir tmp;
  auto started = std::chrono::steady_clock::now();
  ChildProcess wizard(executablePath(), {},
                      {{"PATH", browser.pathVariable()}, {"TMPDIR", tmp.path().string()}});
  // Waits past the 191 s bound below, so a wizard that ends at 195 s fails on its elapsed time,
  // not on a missing exit code.
  auto code = wizard.wait(200s);
  auto elapsed = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_GE(elapsed, 180s);
  // The clock started before the process did, so start-up and exit count too; hence one second
  // above the name's 190.
  EXPECT_LE(elapsed, 191s);
  // TMPDIR pointed the wizard at this directory, so the log is this run's own.
  std::ifstream log(tmp.path() / "kivano-tv-kurulum.log");
  std::string text(std::istreambuf_iterator<char>(log), {});
  EXPECT_NE(text.find("wizard closed, exiting\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace kivano::test
