// What the embedded package requires of a TV: the platform version its config.xml names, and the
// first model year whose sets have it (what the user is told). Read from the package once, on
// first use, and logged; a package that does not say requires nothing, and no TV is too old.
#pragma once

#include <string>

namespace kivano {

struct PlatformNeeded {
  std::string version;  // "5.0"; empty when the package does not say
  int modelYear = 0;    // 2019; 0 when no model year of the table has it
};

const PlatformNeeded& platformNeeded();

}  // namespace kivano
