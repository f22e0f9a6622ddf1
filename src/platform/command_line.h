// The program's arguments as UTF-8 text on every system.
#pragma once

#include <string>
#include <vector>

namespace kivano {

// The arguments after the program name. On Windows they are read from the UTF-16 command line
// (main's argv holds them in the ANSI code page, which loses letters such as "ğ" or "Ü" on most
// machines); elsewhere argv is already the system's bytes.
std::vector<std::string> commandLineArguments(int argc, char** argv);

}  // namespace kivano
