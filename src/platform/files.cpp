#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>

#include "base/utf16_text.h"
#else
#include <unistd.h>
#endif

namespace kivano {
namespace {

// The descriptor as a C stream. When the stream cannot be made (no memory for it) the descriptor
// is closed, so that it does not leak, and errno stays that of the failure.
std::FILE* streamOf(int fd, const char* mode) {
#if defined(_WIN32)
  std::FILE* file = _fdopen(fd, mode);
#else
  std::FILE* file = ::fdopen(fd, mode);
#endif
  if (file == nullptr) {
    const int failure = errno;
#if defined(_WIN32)
    _close(fd);
#else
    ::close(fd);
#endif
    errno = failure;
  }
  return file;
}

}  // namespace

#if defined(_WIN32)

std::FILE* openTruncatedNoFollow(const std::filesystem::path& path) {
  int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  return streamOf(fd, "wb");
}

std::FILE* openReadNoFollow(const std::filesystem::path& path) {
  int fd = _wopen(path.c_str(), _O_RDONLY | _O_BINARY);
  if (fd < 0) return nullptr;
  return streamOf(fd, "rb");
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

std::FILE* openTruncatedNoFollow(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  return streamOf(fd, "w");
}

std::FILE* openReadNoFollow(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return streamOf(fd, "r");
}

void useBinaryStandardStreams() {}

#endif

#if defined(_WIN32)

std::wstring wideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
  return wide;
}

// wchar_t is a UTF-16 unit on Windows.
std::string utf8FromWide(std::wstring_view text) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  return utf8FromUtf16({reinterpret_cast<const char16_t*>(text.data()), text.size()});
}

// The standard library would convert through the ANSI code page, or throw where it cannot.
std::filesystem::path pathFromUtf8(std::string_view text) {
  return wideFromUtf8(text);
}
std::string utf8Text(const std::filesystem::path& path) {
  return utf8FromWide(path.native());
}

#else

std::filesystem::path pathFromUtf8(std::string_view text) {
  return std::string(text);
}
std::string utf8Text(const std::filesystem::path& path) {
  return path.native();
}

#endif

std::filesystem::path tempDirectory() {
  std::error_code ignored;
  auto dir = std::filesystem::temp_directory_path(ignored);
  return dir.empty() ? std::filesystem::path(".") : dir;
}

namespace {

// "STEP PATH: the system's message", from errno as the failed call left it.
Error fileError(const char* step, const std::filesystem::path& path) {
  const int failure = errno;
  std::string message = step;
  message += ' ';
  message += utf8Text(path);
  message += ": ";
  message += std::strerror(failure);
  return Error{std::move(message)};
}

}  // namespace

Result<void> writeWholeFile(const std::filesystem::path& path, std::string_view bytes) {
#if defined(_WIN32)
  int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
#endif
  if (fd < 0) return fileError("open", path);
  std::FILE* file = streamOf(fd, "wb");
  if (file == nullptr) return fileError("open", path);
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  bool closed = std::fclose(file) == 0;
  if (!written || !closed) return fileError("write", path);
  return {};
}

Result<std::string> readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fileError("open", path);
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return fileError("read", path);
  return std::move(content).str();
}

}  // namespace kivano
