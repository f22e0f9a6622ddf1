/*
 * Turns locations fixed at compile time by KIVANO_ macros into paths; nothing here checks that
 * they exist.
 */
#include "support/test_paths.h"

namespace kivano::test {

std::filesystem::path executablePath() {
  return KIVANO_EXECUTABLE;
}
std::filesystem::path fullSizeExecutablePath() {
  return KIVANO_FULL_SIZE_EXECUTABLE;
}
std::filesystem::path fullSizePackagePath() {
  return KIVANO_FULL_SIZE_WGT;
}
std::filesystem::path fakeTVPath() {
  return KIVANO_FAKE_TV;
}
std::filesystem::path sourceDir() {
  return KIVANO_SOURCE_DIR;
}
std::filesystem::path binaryDir() {
  return KIVANO_BINARY_DIR;
}

}  // namespace kivano::test
