// The process-wide logger. Every line gets the prefix "YYYY/MM/DD HH:MM:SS " in local time and
// ends with a line feed. It writes to standard error until setupLog points it at the log file too.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace kivano {

// Writes one log line. Safe to call from any thread.
void logLine(std::string_view message);

// Writes `what` followed by the exception's text (describeException); never throws, so that a
// boundary that caught everything can say so even when memory ran out.
void logException(std::string_view what, std::exception_ptr failure) noexcept;

// Opens "kivano-tv-kurulum.log" in the temporary directory (write-only, created, emptied, 0644,
// never through a symbolic link) and from then on writes every line first to the file and then to
// standard error. When the file cannot be opened the logger stays on standard error, silently.
void setupLog();

// Everything written to the log file so far, for the user to hand over; none while the logger
// writes to standard error alone.
std::optional<std::string> logFileContents();

}  // namespace kivano
