// The transfer request of the SDB file service "sync:": a SEND record naming the remote path and
// file mode, the file in DATA records of at most 32,768 bytes, and a DONE record with a time.
// Every record is four ASCII letters and a 32-bit little-endian number. Pure code: no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kivano {

inline constexpr std::size_t kSyncDataChunk = 32768;
// Octal mode 100664 (regular file, rw-rw-r--) in decimal.
inline constexpr std::string_view kSyncFileMode = "33204";

// SEND "path,33204", the DATA records, DONE with `modifiedTime` (seconds since 1970, low 32 bits).
std::string buildSyncRequest(std::string_view remotePath, std::string_view file,
                             std::uint32_t modifiedTime);

// Push progress after `sent` of `total` request bytes: through the push stage's band, never
// beyond its end.
int pushPercent(std::size_t sent, std::size_t total);

}  // namespace kivano
