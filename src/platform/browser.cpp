#include "platform/browser.h"

#include "platform/log.h"

#if defined(_WIN32)
#include <windows.h>

#include <system_error>
#else
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <thread>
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

#endif

}  // namespace kivano
