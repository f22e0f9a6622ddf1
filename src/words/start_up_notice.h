// What the user is told when the program cannot start: another program holds the wizard's port.
// Shown by the platform's notice (a message box on Windows, standard error elsewhere).
#pragma once

#include <string>

namespace kivano {

std::string portHeldNotice(unsigned short port);

}  // namespace kivano
