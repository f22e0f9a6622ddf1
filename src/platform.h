// The small platform layer: the browser, the temporary directory and opening the log file.
// Everything that differs between Windows and the other systems lives behind this header.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace kivano {

// Asks the system to open the URL in the default browser and returns at once. On Windows this
// starts "rundll32 url.dll,FileProtocolHandler URL"; elsewhere "xdg-open URL". Never through a
// shell. Logs "browser open failed: ..." when the program cannot be started.
void openBrowser(const std::string& url);

std::filesystem::path tempDirectory();

// Makes standard output and error carry bytes unchanged (Windows would turn "\n" into "\r\n").
// A GUI-subsystem program has usable standard streams only when its parent redirected them;
// the others are left alone.
void useBinaryStandardStreams();

// Opens the file write-only, created if missing and emptied if present, permission bits 0644,
// refusing to follow a symbolic link where the platform allows. Null on failure.
std::FILE* openTruncatedNoFollow(const std::filesystem::path& path);

// Writes bytes to a file: created if missing, emptied if present, permission bits 0644.
bool writeWholeFile(const std::filesystem::path& path, std::string_view bytes, std::string& error);

// Reads a whole file; on failure returns false with the system's message in error.
bool readWholeFile(const std::filesystem::path& path, std::string& bytes, std::string& error);

}  // namespace kivano
