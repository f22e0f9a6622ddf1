// Wizard mode: claims 127.0.0.1:47940 (or hands off to the copy of this program that holds it,
// or, when another program holds it, tells the user and returns 1), sets up the log, creates the
// application record, serves the wizard and returns the process exit code.
#pragma once

namespace kivano {

int runWizard();

}  // namespace kivano
