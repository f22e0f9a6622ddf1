// The zip container of widget packages, read and written in memory over zlib.
//
// The reader takes bytes that could be anything: every offset and size is bounded by the archive,
// entries must not overlap, and what it cannot read faithfully (encryption, methods other than
// stored and deflate, zip64, damaged data, checksum mismatch) is refused with its own error.
// The writer produces one fixed header layout: deflate at level 5, data descriptors with their
// signature, zero times, version 2.0 (MS-DOS), no extra fields or comments; folder entries (names
// ending in "/") are empty stored entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kivano {

struct ZipEntry {
  std::string name;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t size = 0;
  std::uint32_t localHeaderOffset = 0;
  std::size_t dataOffset = 0;  // where the entry's data starts in the archive
};

class ZipReader {
 public:
  // Reads the central directory; the archive bytes must outlive the reader.
  static Result<ZipReader> open(std::string_view archive);

  // Entries in central-directory order.
  const std::vector<ZipEntry>& entries() const { return entries_; }

  // The uncompressed content of one of entries(), checked against its size and CRC-32.
  Result<std::string> read(const ZipEntry& entry) const;

 private:
  ZipReader(std::string_view archive, std::vector<ZipEntry> entries)
      : archive_(archive), entries_(std::move(entries)) {}

  std::string_view archive_;
  std::vector<ZipEntry> entries_;
};

class ZipWriter {
 public:
  // Room for an archive of about this size, so that it is not copied while it grows.
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

  // Appends one entry with its whole content. `crc32`, when given, is the content's CRC-32
  // already known (an entry just read and checked by ZipReader), so it is not computed again.
  Result<void> add(std::string_view name, std::string_view content,
                   std::optional<std::uint32_t> crc32 = std::nullopt);

  // Writes the central directory and the end record and hands over the archive.
  Result<std::string> finish() &&;

 private:
  struct Written {
    std::string name;
    std::uint16_t flags;
    std::uint16_t method;
    std::uint32_t crc32;
    std::uint32_t compressedSize;
    std::uint32_t size;
    std::uint32_t localHeaderOffset;
  };

  std::string out_;
  std::vector<Written> written_;
};

// Largest entry the reader inflates; the packages we carry are a few megabytes.
inline constexpr std::uint32_t kZipMaxEntrySize = 256u << 20;

}  // namespace kivano
