/*
 * Writes stamped lines to standard error and, once setupLog has run, to a log file that can be
 * read back while it grows. The file is held through two handles, one for writing and one for
 * reading, so reading never moves the write position. One mutex guards both handles and the
 * output.
 */
#include "platform/log.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include "base/exception_text.h"
#include "platform/files.h"

namespace kivano {
namespace {

std::mutex logMutex;
std::FILE* logFile = nullptr;
std::FILE* logReader = nullptr;  // the same file, opened again to read it back

std::string timestampPrefix() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  // The text takes 20 characters for a four-digit year, plus the closing zero.
  char text[32];
  std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S ", &local);
  return text;
}

}  // namespace

void logLine(std::string_view message) {
  std::string line = timestampPrefix();
  line.append(message);
  line.push_back('\n');
  std::lock_guard lock(logMutex);
  if (logFile) {
    std::fwrite(line.data(), 1, line.size(), logFile);
    // The reader is a separate stream and sees only what has left this one's buffer, so each line
    // is flushed.
    std::fflush(logFile);
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void logException(std::string_view what, std::exception_ptr failure) noexcept {
  try {
    logLine(std::string(what) + describeException(failure));
  } catch (...) {
  }
}

void setupLog() {
  const auto path = tempDirectory() / "kivano-tv-kurulum.log";
  std::FILE* file = openTruncatedNoFollow(path);
  if (!file) return;
  std::lock_guard lock(logMutex);
  logFile = file;
  // If only this second open fails, lines still go to the file, but logFileContents returns none.
  logReader = openReadNoFollow(path);
}

std::optional<std::string> logFileContents() {
  std::lock_guard lock(logMutex);  // no line is half written while it is read
  if (!logFile || !logReader) return std::nullopt;
  std::string contents;
  // Each call starts from the beginning again; rewind also clears the end-of-file and error marks
  // left by the previous read.
  std::rewind(logReader);
  char chunk[16384];
  while (std::size_t n = std::fread(chunk, 1, sizeof chunk, logReader)) contents.append(chunk, n);
  if (std::ferror(logReader)) return std::nullopt;
  return contents;
}

}  // namespace kivano
