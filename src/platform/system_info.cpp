/*
 * Joins the system's name, kernel version and processor architecture into one line, through the
 * Windows API or uname. On Windows a part that cannot be determined is left out; a failing uname
 * replaces the whole line.
 */
#include "platform/system_info.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/utsname.h>
#endif

namespace kivano {

#if defined(_WIN32)

std::string systemDescription() {
  // GetVersionEx answers what the manifest declares; the kernel's own call tells the truth.
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  std::string text = "Windows";
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto rtlGetVersion = ntdll ? reinterpret_cast<RtlGetVersionFn>(
                                   reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                             : nullptr;
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  // Zero means success; otherwise the text stays "Windows" without a number.
  if (rtlGetVersion && rtlGetVersion(&version) == 0) {
    text += " " + std::to_string(version.dwMajorVersion) + "." +
            std::to_string(version.dwMinorVersion) + "." + std::to_string(version.dwBuildNumber);
  }
  SYSTEM_INFO system{};
  // In a 32-bit program on x64 Windows, GetSystemInfo would report x86; the native call reports
  // the machine's x64.
  GetNativeSystemInfo(&system);
  switch (system.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64:
      text += " x64";
      break;
    case PROCESSOR_ARCHITECTURE_ARM64:
      text += " arm64";
      break;
    case PROCESSOR_ARCHITECTURE_INTEL:
      text += " x86";
      break;
    default:
      break;
  }
  return text;
}

#else

std::string systemDescription() {
  utsname name{};
  if (uname(&name) != 0) return "unknown system";
  return std::string(name.sysname) + " " + name.release + " " + name.machine;
}

#endif

}  // namespace kivano
