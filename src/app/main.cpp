// Entry point: hands "-selftest..." command lines to the self-test, otherwise runs the wizard.
#include <string>
#include <vector>

#include "app/selftest.h"
#include "app/wizard_mode.h"
#include "platform/command_line.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  kivano::useBinaryStandardStreams();
  const std::vector<std::string> args = kivano::commandLineArguments(argc, argv);
  if (!args.empty() && args[0].rfind("-selftest", 0) == 0) return kivano::selftest(args);
  return kivano::runWizard();
}
