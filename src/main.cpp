// Entry point: hands "-selftest..." command lines to the self-test, otherwise runs the wizard.
#include <string>
#include <vector>

#include "selftest.h"
#include "wizard.h"

#if defined(_WIN32)
#include <windows.h>

#include <cstdlib>
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0].rfind("-selftest", 0) == 0) return kivano::selftest(args);
  return kivano::runWizard();
}
