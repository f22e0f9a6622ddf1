/*
 * Sends a message to a modal box on Windows, or as a flushed line to standard error on other
 * systems and when the variable is set.
 */
#include "platform/user_notice.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(_WIN32)
#include <windows.h>

#include "platform/files.h"
#endif

namespace kivano {
namespace {

void writeToStandardError(std::string_view message) {
  // Written by length from one buffer, since a string_view need not end in a null.
  const std::string line = std::string(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void tellUser(std::string_view message) {
#if defined(_WIN32)
  if (std::getenv("KIVANO_NOTICE_TO_STDERR") == nullptr) {
    const std::wstring text = wideFromUtf8(message);
    MessageBoxW(nullptr, text.c_str(), L"Kivano TV Kurulum",
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    return;
  }
#endif
  writeToStandardError(message);
}

}  // namespace kivano
