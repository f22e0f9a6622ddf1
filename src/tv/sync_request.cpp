/*
 * Lays out a whole push request in one string, and turns a count of its sent bytes into a progress
 * figure.
 */
#include "tv/sync_request.h"

#include <algorithm>

#include "base/little_endian.h"
#include "base/progress_scale.h"

namespace kivano {

std::string buildSyncRequest(std::string_view remotePath, std::string_view file,
                             std::uint32_t modifiedTime) {
  const std::string target = std::string(remotePath) + "," + std::string(kSyncFileMode);
  // Rounds up: 32,769 bytes make 2 chunks; an empty file makes 0, so DONE directly follows SEND.
  const std::size_t chunks = (file.size() + kSyncDataChunk - 1) / kSyncDataChunk;
  std::string request;
  request.reserve(8 + target.size() + chunks * 8 + file.size() + 8);

  request += "SEND";
  appendLittleEndian(request, static_cast<std::uint32_t>(target.size()));
  request += target;
  for (std::size_t at = 0; at < file.size(); at += kSyncDataChunk) {
    std::string_view chunk = file.substr(at, kSyncDataChunk);
    request += "DATA";
    appendLittleEndian(request, static_cast<std::uint32_t>(chunk.size()));
    request += chunk;
  }
  request += "DONE";
  // Unlike the other records, this number is no length, so no bytes follow it.
  appendLittleEndian(request, modifiedTime);
  return request;
}

int pushPercent(std::size_t sent, std::size_t total) {
  const auto percent = percentWithin(InstallStage::push, sent, total);
  // Capped while still 64 bits wide, so narrowing to int cannot wrap a large value.
  return static_cast<int>(std::min<std::uint64_t>(band(InstallStage::push).to, percent));
}

}  // namespace kivano
