// The zip container's fixed layout: record signatures, sizes and the offsets of the fields this
// program reads, written little-endian. Shared by the reader and writer and by their tests, which
// build and inspect archives byte by byte. Pure constants.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kivano::zip {

// Each record begins with its signature.
inline constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50,
                               kCentralHeaderSignature = 0x02014b50,
                               kEndRecordSignature = 0x06054b50,
                               kDataDescriptorSignature = 0x08074b50;

// Local file header: 30 bytes, then the name and the extra field.
inline constexpr std::size_t kLocalHeaderSize = 30;
namespace localHeader {
inline constexpr std::size_t kVersionNeeded = 4, kFlags = 6, kMethod = 8, kTimeAndDate = 10,
                             kCrc32 = 14, kCompressedSize = 18, kSize = 22, kNameLength = 26,
                             kExtraLength = 28;
}

// Data descriptor after the data: signature, CRC-32, compressed size, size.
inline constexpr std::size_t kDataDescriptorSize = 16;
namespace dataDescriptor {
inline constexpr std::size_t kCrc32 = 4, kCompressedSize = 8, kSize = 12;
}

// Central directory header: 46 bytes, then the name, the extra field and the comment.
inline constexpr std::size_t kCentralHeaderSize = 46;
namespace centralHeader {
inline constexpr std::size_t kVersionMadeBy = 4, kVersionNeeded = 6, kFlags = 8, kMethod = 10,
                             kTimeAndDate = 12, kCrc32 = 16, kCompressedSize = 20, kSize = 24,
                             kNameLength = 28, kExtraLength = 30, kCommentLength = 32,
                             kDiskStart = 34, kInternalAttributes = 36, kExternalAttributes = 38,
                             kLocalHeaderOffset = 42;
}

// End of central directory record: 22 bytes, then the archive comment.
inline constexpr std::size_t kEndRecordSize = 22;
namespace endOfDirectory {
inline constexpr std::size_t kThisDisk = 4, kDirectoryDisk = 6, kEntriesOnDisk = 8, kEntries = 10,
                             kDirectorySize = 12, kDirectoryOffset = 16, kCommentLength = 20;
}

// A 32-bit size or offset of all ones says "the real value is in a zip64 record"; without zip64
// every 32-bit field must stay below it, and every 16-bit count or length within 16 bits.
inline constexpr std::uint32_t kZip64Marker = 0xFFFFFFFF;
inline constexpr std::uint32_t kLargest32 = kZip64Marker - 1;
inline constexpr std::uint16_t kLargest16 = 0xFFFF;

// Compression methods; general purpose flags; the version needed and made by: 2.0, host 0 (MS-DOS).
inline constexpr std::uint16_t kStored = 0, kDeflated = 8;
inline constexpr std::uint16_t kFlagEncrypted = 0x0001, kFlagDataDescriptor = 0x0008,
                               kFlagUtf8 = 0x0800;
inline constexpr std::uint16_t kVersion20 = 20;

}  // namespace kivano::zip
