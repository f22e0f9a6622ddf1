#include "wizard.h"

namespace kivano {

int runWizard() { return 1; }

}  // namespace kivano
