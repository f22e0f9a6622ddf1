// UTF-16, as Windows hands out names and paths, turned into the UTF-8 that everything else
// here uses.
#pragma once

#include <string>
#include <string_view>

namespace kivano {

// A lone or reversed surrogate becomes U+FFFD, never an error.
std::string utf8FromUtf16(std::u16string_view text);

}  // namespace kivano
