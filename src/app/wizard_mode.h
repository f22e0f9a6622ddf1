// Wizard mode: claims 127.0.0.1:47940 (or hands off to the copy that holds it), sets up the log,
// creates the application record, serves the wizard and returns the process exit code.
#pragma once

namespace kivano {

int runWizard();

}  // namespace kivano
