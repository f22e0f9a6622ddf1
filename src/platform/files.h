// Files and standard streams: the temporary directory, the log file's careful open, whole-file
// reads and writes. What differs between Windows and the other systems stays behind this header.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kivano {

std::filesystem::path tempDirectory();

// Paths and UTF-8 text. Command-line arguments are UTF-8 on every system (see command_line.h);
// on Windows a narrow path would otherwise be read in the ANSI code page, and a path that the
// code page cannot hold would make path::string() throw.
std::filesystem::path pathFromUtf8(std::string_view text);
std::string utf8Text(const std::filesystem::path& path);

#if defined(_WIN32)
// UTF-8 and the UTF-16 of the wide Windows API. Invalid input becomes U+FFFD, never an error.
std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);
#endif

// Makes standard output and error carry bytes unchanged (Windows would turn "\n" into "\r\n").
// A GUI-subsystem program has usable standard streams only when its parent redirected them;
// the others are left alone.
void useBinaryStandardStreams();

// Opens the file write-only, created if missing and emptied if present, permission bits 0644,
// refusing to follow a symbolic link where the platform allows. Null on failure.
std::FILE* openTruncatedNoFollow(const std::filesystem::path& path);

// Opens an existing file read-only, in binary mode, refusing to follow a symbolic link where the
// platform allows. Null on failure.
std::FILE* openReadNoFollow(const std::filesystem::path& path);

// Writes bytes to a file: created if missing, emptied if present, permission bits 0644. A failure
// names the step and the path, with the system's message.
Result<void> writeWholeFile(const std::filesystem::path& path, std::string_view bytes);

// Reads a whole file; a failure as above.
Result<std::string> readWholeFile(const std::filesystem::path& path);

}  // namespace kivano
