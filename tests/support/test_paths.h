// Where the tests find the built executable and the source tree.
#pragma once

#include <filesystem>

namespace kivano::test {

std::filesystem::path executablePath();          // the built kivano-tv-kurulum
std::filesystem::path fullSizeExecutablePath();  // the same, embedding the full-size package
std::filesystem::path fullSizePackagePath();     // the full-size demo package itself
std::filesystem::path fakeTVPath();              // the built kivano-fake-tv (tests/programs)
std::filesystem::path sourceDir();               // repository root
std::filesystem::path binaryDir();               // build directory

}  // namespace kivano::test
