// The desktop wording: each sentence of the stored page that speaks of a phone, and what this
// program says instead when it serves the page (wizard/page.cpp swaps them). A sentence edited in
// the page alone would silently stay a phone's; page_test holds each one to the page.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kivano {

// (the page's sentence, the computer's), in the order they are tried.
const std::vector<std::pair<std::string, std::string>>& desktopWording();

}  // namespace kivano
