#include "platform.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "log.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace kivano {

#if defined(_WIN32)

void openBrowser(const std::string& url) {
  // The system's own rundll32 by its full path: a bare program name would be looked up in this
  // program's directory (often Downloads) and the current directory first.
  wchar_t systemDirectory[MAX_PATH];
  UINT length = GetSystemDirectoryW(systemDirectory, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    logLine("browser open failed: " + std::system_category().message(GetLastError()));
    return;
  }
  std::wstring program = std::wstring(systemDirectory, length) + L"\\rundll32.exe";
  std::wstring wideUrl(url.begin(), url.end());  // our URLs are plain ASCII
  std::wstring commandLine = L"rundll32 url.dll,FileProtocolHandler " + wideUrl;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
    logLine("browser open failed: " + std::system_category().message(GetLastError()));
    return;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

std::FILE* openTruncatedNoFollow(const std::filesystem::path& path) {
  int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  return _fdopen(fd, "wb");
}

void useBinaryStandardStreams() {
  const std::pair<DWORD, std::FILE*> streams[] = {{STD_OUTPUT_HANDLE, stdout},
                                                  {STD_ERROR_HANDLE, stderr}};
  for (auto [id, stream] : streams) {
    // Started from Explorer the program has no such stream; the C runtime must not be asked
    // about a descriptor that was never opened.
    HANDLE handle = GetStdHandle(id);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) continue;
    int fd = _fileno(stream);
    if (fd >= 0) _setmode(fd, _O_BINARY);
  }
}

#else

void openBrowser(const std::string& url) {
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  // The opener, and the browser it may start, must not inherit our listening sockets: a browser
  // holding port 47940 or 4794 would outlive us and block the next start.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  int failure =
      posix_spawnp(&pid, "xdg-open", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0) {
    logLine(std::string("browser open failed: ") + std::strerror(failure));
    return;
  }
  // Reap the opener when it ends, without making the caller wait for it.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

std::FILE* openTruncatedNoFollow(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  return ::fdopen(fd, "w");
}

void useBinaryStandardStreams() {}

#endif

std::filesystem::path tempDirectory() {
  std::error_code ignored;
  auto dir = std::filesystem::temp_directory_path(ignored);
  return dir.empty() ? std::filesystem::path(".") : dir;
}

bool writeWholeFile(const std::filesystem::path& path, std::string_view bytes, std::string& error) {
#if defined(_WIN32)
  int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
#endif
  if (fd < 0) {
    error = "open " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  std::FILE* file = fdopen(fd, "wb");
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    error = "write " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool readWholeFile(const std::filesystem::path& path, std::string& bytes, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "open " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) {
    error = "read " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  bytes = std::move(content).str();
  return true;
}

}  // namespace kivano
