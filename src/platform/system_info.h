// What system the program runs on, in one line for the log ("Windows 10.0.22631 x64",
// "Linux 6.1.0-18-amd64 x86_64"). Read from the system, never from the environment.
#pragma once

#include <string>

namespace kivano {

std::string systemDescription();

}  // namespace kivano
