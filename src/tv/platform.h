// The TV's platform version (its Tizen version): as its capability list says it, or as its model
// year suggests when the list is silent; and how it compares with the version a package
// requires. A Samsung TV keeps the platform it was sold with, so the year is a fair estimate. Pure
// code: no networking headers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tv/text.h"

namespace kivano {

// A version as TVs and packages write it: whole numbers joined by full stops ("5.0", "6.5",
// "4.0.0"); none for anything else.
std::optional<std::vector<unsigned>> versionNumbers(std::string_view text);

// True only when both are versions and `version` is below `required`; missing parts count as
// zero ("5" is "5.0"). An unknown version is never below anything.
bool versionBelow(std::string_view version, std::string_view required);

// The capability list's "platform_version" when it is a version, else empty.
std::string platformFromCapabilities(const Capabilities& capabilities);

// The platform the sets of this model year were sold with: 2015 2.3, 2016 2.4, 2017 3.0, 2018 4.0,
// 2019 5.0, 2020 5.5, 2021 6.0, 2022 6.5, 2023 7.0, 2024 8.0, 2025 9.0. Empty for an unknown year
// (0), for years before the first Tizen sets and for later years (newer than any named here).
std::string platformOfModelYear(int modelYear);

// The first model year whose sets meet `required` (2019 for "5.0"); 0 when no year of the table
// does.
int firstModelYearWith(std::string_view required);

// The TV's platform: what its capability list said, else the model year's estimate, else empty.
std::string platformOf(std::string_view fromCapabilities, int modelYear);

}  // namespace kivano
