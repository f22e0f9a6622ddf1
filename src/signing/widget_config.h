// What the install relies on from a widget package's config.xml: the platform version the package
// requires of a TV (the tizen:application element's required_version). A reader of that one
// element's attributes, not of XML at large: comments are passed over, everything else is the
// package maker's. Pure code.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace kivano {

// The required_version of config.xml's tizen:application element, as written.
Result<std::string> requiredVersionOfConfig(std::string_view configXml);

// The same, read from the package's top-level config.xml.
Result<std::string> requiredVersionOfPackage(std::string_view package);

}  // namespace kivano
