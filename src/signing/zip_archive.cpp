/*
 * Reads and writes single-disk zip archives held in memory. ZipReader::open() finds the end
 * record, walks the central directory, places each entry's data behind its local header and
 * refuses overlaps, so read() can slice the archive at offsets already bounded. ZipWriter::add()
 * appends an entry to one growing string and remembers what it wrote; finish() turns those records
 * into the central directory and end record, and must come last. Zip64 is supported in neither
 * direction, so sizes, offsets and counts are held to the 16-bit and 32-bit fields.
 */
#include "signing/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "base/little_endian.h"
#include "base/utf8_text.h"
#include "signing/zip_format.h"

namespace kivano {
namespace {

using namespace zip;

// zlib's scale runs from 0 (no compression) to 9 (smallest output). resignWGT() reserves its
// output on the assumption that sizes stay close to the source's.
constexpr int kDeflateLevel = 5;
constexpr std::size_t kChunk = 4096;

Error zipError(std::string_view what) {
  return Error{"zip: " + std::string(what)};
}

// Callers in this file first establish that the bytes read here and in get32() lie inside the
// archive.
std::uint16_t get16(std::string_view bytes, std::size_t at) {
  return readLittleEndian<std::uint16_t>(bytes, at);
}

std::uint32_t get32(std::string_view bytes, std::size_t at) {
  return readLittleEndian<std::uint32_t>(bytes, at);
}

void put16(std::string& out, std::uint16_t value) {
  appendLittleEndian(out, value);
}

void put32(std::string& out, std::uint32_t value) {
  appendLittleEndian(out, value);
}

std::uint32_t crcOf(std::string_view bytes) {
  uLong crc = crc32(0, Z_NULL, 0);
  while (!bytes.empty()) {
    // zlib counts input in a uInt, so longer content goes through in pieces of at most 1 GiB, each
    // continuing the CRC of the one before. Empty content gives 0.
    const auto piece = static_cast<uInt>(std::min<std::size_t>(bytes.size(), 1u << 30));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), piece);
    bytes.remove_prefix(piece);
  }
  return static_cast<std::uint32_t>(crc);
}

// The end-of-central-directory record: the last signature that leaves room for its comment.
Result<std::size_t> findEndRecord(std::string_view archive) {
  if (archive.size() < kEndRecordSize) return zipError("not a zip archive (too short)");
  const std::size_t lowest =
      archive.size() - std::min(archive.size(), kEndRecordSize + std::size_t{kLargest16});
  // Testing before the decrement lets the body run for `lowest` itself, even when it is 0, without
  // the unsigned index wrapping. With 100 bytes and a 22-byte record, `at` goes from 78 down to 0.
  for (std::size_t at = archive.size() - kEndRecordSize + 1; at-- > lowest;) {
    if (get32(archive, at) == kEndRecordSignature &&
        at + kEndRecordSize + get16(archive, at + endOfDirectory::kCommentLength) ==
            archive.size()) {
      return at;
    }
  }
  return zipError("not a zip archive (no end of central directory)");
}

Result<std::string> inflateRaw(std::string_view data, std::uint32_t size) {
  // Sized by the header's claim, which read() has bounded before calling.
  std::string out(size, '\0');
  z_stream stream{};
  // Negative window bits select raw deflate, as zip stores it, without zlib's header and checksum.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return zipError("cannot start inflate");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  int status = inflate(&stream, Z_FINISH);
  // A full buffer does not yet prove the end: the end-of-block code may still be unread, or there
  // may be more data than claimed. One spare byte tells them apart, since a sound stream ends
  // without filling it.
  if (status == Z_BUF_ERROR && stream.avail_out == 0) {
    // Output full: the stream must end here, with nothing more to produce.
    char probe;
    stream.next_out = reinterpret_cast<Bytef*>(&probe);
    stream.avail_out = 1;
    status = inflate(&stream, Z_FINISH);
    if (status != Z_STREAM_END || stream.avail_out == 0) status = Z_DATA_ERROR;
  }
  // The size comparison also refuses a stream that ends early, which would leave zeros at the end
  // of the output.
  const bool complete = status == Z_STREAM_END && stream.total_out == size;
  inflateEnd(&stream);
  if (!complete) return zipError("damaged deflate data");
  return out;
}

// One central-directory header at `at`, with every field bounded by the archive.
Result<ZipEntry> readCentralHeader(std::string_view archive, std::size_t& at, std::size_t end) {
  // `at` must not exceed `end`, or the subtraction would wrap. It moves forward only after the
  // variable part is known to fit, so this holds from one call to the next.
  if (end - at < kCentralHeaderSize || get32(archive, at) != kCentralHeaderSignature) {
    return zipError("damaged central directory");
  }
  ZipEntry entry;
  entry.flags = get16(archive, at + centralHeader::kFlags);
  entry.method = get16(archive, at + centralHeader::kMethod);
  entry.crc32 = get32(archive, at + centralHeader::kCrc32);
  entry.compressedSize = get32(archive, at + centralHeader::kCompressedSize);
  entry.size = get32(archive, at + centralHeader::kSize);
  const std::size_t nameLength = get16(archive, at + centralHeader::kNameLength);
  const std::size_t variableLength = nameLength + get16(archive, at + centralHeader::kExtraLength) +
                                     get16(archive, at + centralHeader::kCommentLength);
  const std::uint16_t disk = get16(archive, at + centralHeader::kDiskStart);
  entry.localHeaderOffset = get32(archive, at + centralHeader::kLocalHeaderOffset);
  if (end - at - kCentralHeaderSize < variableLength) return zipError("damaged central directory");
  entry.name = std::string(archive.substr(at + kCentralHeaderSize, nameLength));
  // Steps over the name, extra field and comment to the next header: lengths of 10, 4 and 0
  // advance it by the fixed header plus 14.
  at += kCentralHeaderSize + variableLength;

  if (disk != 0) return zipError("multi-disk archives are not supported");
  // The marker in any of these fields means that the real value sits in a zip64 extra field, which
  // is not read.
  if (entry.compressedSize == kZip64Marker || entry.size == kZip64Marker ||
      entry.localHeaderOffset == kZip64Marker) {
    return zipError("zip64 archives are not supported");
  }
  return entry;
}

// Places the entry's data after its local header, inside the area before the central directory.
Result<void> locateData(std::string_view archive, std::size_t dataAreaEnd, ZipEntry& entry) {
  const std::size_t at = entry.localHeaderOffset;
  // Comparing the remaining room instead of adding to `at` keeps the checks free of overflow, and
  // the order matters: the subtraction is valid only once `at` is within the area.
  if (at > dataAreaEnd || dataAreaEnd - at < kLocalHeaderSize ||
      get32(archive, at) != kLocalHeaderSignature) {
    return zipError("bad local header offset for " + entry.name);
  }
  // The lengths come from the local header, because its extra field may differ from the central
  // one. An offset of 100, 30 fixed bytes, a 10-byte name and 4 extra bytes put the data at 144.
  const std::size_t nameLength = get16(archive, at + localHeader::kNameLength);
  const std::size_t headerSize =
      kLocalHeaderSize + nameLength + get16(archive, at + localHeader::kExtraLength);
  if (dataAreaEnd - at < headerSize || dataAreaEnd - at - headerSize < entry.compressedSize) {
    return zipError("entry data out of bounds for " + entry.name);
  }
  // Readers may go by either header; requiring equal names keeps them from seeing different files
  // in one archive.
  if (archive.substr(at + kLocalHeaderSize, nameLength) != entry.name) {
    return zipError("local header does not match central directory for " + entry.name);
  }
  entry.dataOffset = at + headerSize;
  return {};
}

// Takes a copy, because sorting must not disturb the directory order that entries() gives to
// callers.
Result<void> checkNoOverlap(std::vector<ZipEntry> entries) {
  std::sort(entries.begin(), entries.end(), [](const ZipEntry& a, const ZipEntry& b) {
    return a.localHeaderOffset < b.localHeaderOffset;
  });
  for (std::size_t i = 1; i < entries.size(); ++i) {
    const ZipEntry& before = entries[i - 1];
    // After sorting, comparing neighbours is enough. Data ending at 250 conflicts with a header at
    // 240 but not with one at 250 or 266; gaps are allowed, as data descriptors lie there. Two
    // entries sharing one local header are caught too, since data starts after its header.
    if (before.dataOffset + before.compressedSize > entries[i].localHeaderOffset) {
      return zipError("overlapping entries " + before.name + " and " + entries[i].name);
    }
  }
  return {};
}

// Bit 11 only where a reader could misread the name as a legacy code page.
bool needsUtf8Flag(std::string_view name) {
  const bool unusual = std::any_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte > 0x7D || byte == '\\';
  });
  // A name that is not valid UTF-8 stays unflagged, as the flag would promise an encoding it does
  // not have. "config.xml" needs no flag, while "a~b" gets one because '~' is 0x7E.
  return unusual && isValidUtf8(name);
}

// Deflates the content onto the end of `out` through a buffer of kChunk bytes; the number of
// bytes appended.
Result<std::size_t> deflateRaw(std::string_view content, std::string& out) {
  z_stream stream{};
  if (deflateInit2(&stream, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return zipError("cannot start deflate");
  }
  const std::size_t start = out.size();
  Bytef buffer[kChunk];
  int status = Z_OK;
  while (status == Z_OK) {
    // At most 1 GiB is offered per round, to fit zlib's uInt counter.
    const auto piece = static_cast<uInt>(std::min<std::size_t>(content.size(), 1u << 30));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = piece;
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    // Once the rest fits in one piece this stays true, as content only shrinks. zlib requires
    // that: after Z_FINISH, each further call must pass Z_FINISH until the stream ends. Empty
    // content starts with it and still yields a valid, short stream.
    const bool last = piece == content.size();
    status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
    // Only what deflate consumed is dropped; the remainder is offered again when the output buffer
    // filled first.
    content.remove_prefix(piece - stream.avail_in);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - stream.avail_out);
    if (status == Z_BUF_ERROR) status = Z_OK;  // no progress possible this round; go on
  }
  deflateEnd(&stream);
  if (status != Z_STREAM_END) {
    // Takes back the partial output, so that `out` is as it was before the call.
    out.resize(start);
    return zipError("deflate failed");
  }
  return out.size() - start;
}

}  // namespace

Result<ZipReader> ZipReader::open(std::string_view archive) {
  auto endRecord = findEndRecord(archive);
  if (!endRecord) return endRecord.error();
  const std::size_t end = endRecord.value();
  const std::size_t count = get16(archive, end + endOfDirectory::kEntries);
  const std::size_t directorySize = get32(archive, end + endOfDirectory::kDirectorySize);
  const std::size_t directoryOffset = get32(archive, end + endOfDirectory::kDirectoryOffset);
  // All parts must be on disk 0, and the entry count for this disk must equal the total.
  if (get16(archive, end + endOfDirectory::kThisDisk) != 0 ||
      get16(archive, end + endOfDirectory::kDirectoryDisk) != 0 ||
      get16(archive, end + endOfDirectory::kEntriesOnDisk) != count) {
    return zipError("multi-disk archives are not supported");
  }
  // The directory has to end at or before the end record. Checking the offset first keeps the
  // subtraction from wrapping.
  if (directoryOffset > end || end - directoryOffset < directorySize) {
    return zipError("central directory out of bounds");
  }

  std::vector<ZipEntry> entries;
  entries.reserve(count);
  std::size_t at = directoryOffset;
  const std::size_t directoryEnd = directoryOffset + directorySize;
  for (std::size_t i = 0; i < count; ++i) {
    auto entry = readCentralHeader(archive, at, directoryEnd);
    if (!entry) return entry.error();
    // Entry data may reach only up to the start of the directory, so no entry can claim directory
    // bytes as its content.
    if (auto placed = locateData(archive, directoryOffset, entry.value()); !placed) {
      return placed.error();
    }
    entries.push_back(std::move(entry.value()));
  }
  if (auto separate = checkNoOverlap(entries); !separate) return separate.error();
  return ZipReader(archive, std::move(entries));
}

// Expects an entry from this reader's own entries(), whose offsets open() has bounded. The size
// checks come before anything is allocated: 10 compressed bytes allow a claim of up to 12,383
// bytes, while 12,384 is refused.
Result<std::string> ZipReader::read(const ZipEntry& entry) const {
  if (entry.flags & kFlagEncrypted) return zipError("encrypted entry " + entry.name);
  if (entry.size > kZipMaxEntrySize) return zipError("entry too large: " + entry.name);
  // Deflate shrinks by at most about 1:1032; a larger claim is damage, not data to allocate for.
  if (entry.size / 1032 > entry.compressedSize + 1) {
    return zipError("entry size out of proportion: " + entry.name);
  }
  const std::string_view data = archive_.substr(entry.dataOffset, entry.compressedSize);
  Result<std::string> content = Error{};
  if (entry.method == kStored) {
    // Stored data is copied as it is, so two different sizes cannot both be right.
    if (entry.compressedSize != entry.size) return zipError("bad stored size for " + entry.name);
    content = std::string(data);
  } else if (entry.method == kDeflated) {
    content = inflateRaw(data, entry.size);
  } else {
    return zipError("unsupported compression method " + std::to_string(entry.method) + " for " +
                    entry.name);
  }
  // inflateRaw() does not know the entry, so its name is added here.
  if (!content) return Error{content.error().message + " in " + entry.name};
  // Runs for both methods. resignWGT() relies on it when it passes the entry's CRC on to add()
  // instead of computing it again.
  if (crcOf(content.value()) != entry.crc32) return zipError("checksum error in " + entry.name);
  return content;
}

Result<void> ZipWriter::add(std::string_view name, std::string_view content,
                            std::optional<std::uint32_t> crc32) {
  const bool folder = name.ends_with('/');
  if (name.size() > kLargest16) return zipError("entry name too long");
  if (content.size() > kLargest32) {
    return zipError("entry too large for a zip archive without zip64: " + std::string(name));
  }
  // The three zeros are the CRC and the two sizes. They are filled in once a file's data is
  // written and stay zero for a folder, which is stored without data or descriptor.
  Written entry{std::string(name),
                folder ? std::uint16_t{0} : kFlagDataDescriptor,
                folder ? kStored : kDeflated,
                0,
                0,
                0,
                static_cast<std::uint32_t>(out_.size())};
  if (needsUtf8Flag(name)) entry.flags |= kFlagUtf8;
  // Tested before anything is written, so a refusal leaves the archive as it was. It also ensures
  // that the offset narrowed to 32 bits above lost nothing. The name limit checked earlier keeps
  // the subtraction from going below zero.
  if (out_.size() > kLargest32 - kLocalHeaderSize - name.size()) {
    return zipError("archive too large without zip64");
  }

  // Local header; with a data descriptor the CRC and sizes follow the data instead, so the data
  // is deflated straight into the archive.
  const std::size_t headerAt = out_.size();
  put32(out_, kLocalHeaderSignature);
  put16(out_, kVersion20);
  put16(out_, entry.flags);
  put16(out_, entry.method);
  put32(out_, 0);  // modification time and date
  put32(out_, 0);  // CRC-32 and both sizes: in the data descriptor, or zero for a folder
  put32(out_, 0);
  put32(out_, 0);
  put16(out_, static_cast<std::uint16_t>(name.size()));
  put16(out_, 0);  // extra field length
  out_.append(name);
  if (!folder) {
    auto compressed = deflateRaw(content, out_);
    if (!compressed) {
      // Removes the header already written; the entries before it stay usable.
      out_.resize(headerAt);
      return compressed.error();
    }
    // Leaves room for the descriptor as well, which is appended next.
    if (compressed.value() > kLargest32 || out_.size() > kLargest32 - kDataDescriptorSize) {
      out_.resize(headerAt);
      return zipError("archive too large without zip64");
    }
    // A CRC given by the caller is written without being compared with the content; a wrong one
    // would make the entry fail its checksum when read.
    entry.crc32 = crc32 ? *crc32 : crcOf(content);
    entry.size = static_cast<std::uint32_t>(content.size());
    entry.compressedSize = static_cast<std::uint32_t>(compressed.value());
    // Field order is fixed by the format: CRC, compressed size, then uncompressed size.
    put32(out_, kDataDescriptorSignature);
    put32(out_, entry.crc32);
    put32(out_, entry.compressedSize);
    put32(out_, entry.size);
  }
  // Recorded only after the bytes are complete, so finish() lists no entry that was rolled back.
  written_.push_back(std::move(entry));
  return {};
}

// Callable only on an rvalue, because it appends the directory to out_ and then gives the string
// away; no entry can follow.
Result<std::string> ZipWriter::finish() && {
  if (written_.size() > kLargest16) return zipError("too many entries without zip64");
  const std::size_t directoryOffset = out_.size();
  for (const Written& entry : written_) {
    put32(out_, kCentralHeaderSignature);
    put16(out_, kVersion20);  // made by
    put16(out_, kVersion20);  // needed to extract
    // Flags and method repeat the local header's values. The CRC and sizes are the real ones here,
    // which lets a reader find them without looking for the data descriptor.
    put16(out_, entry.flags);
    put16(out_, entry.method);
    put32(out_, 0);  // modification time and date
    put32(out_, entry.crc32);
    put32(out_, entry.compressedSize);
    put32(out_, entry.size);
    put16(out_, static_cast<std::uint16_t>(entry.name.size()));
    put16(out_, 0);  // extra field length
    put16(out_, 0);  // comment length
    put16(out_, 0);  // disk number
    put16(out_, 0);  // internal attributes
    put32(out_, 0);  // external attributes
    put32(out_, entry.localHeaderOffset);
    out_.append(entry.name);
  }
  const std::size_t directorySize = out_.size() - directoryOffset;
  // The directory's size and offset are both at most out_.size(), so this one check allows both to
  // be narrowed to 32 bits below.
  if (out_.size() > std::numeric_limits<std::uint32_t>::max()) {
    return zipError("archive too large without zip64");
  }
  put32(out_, kEndRecordSignature);
  put16(out_, 0);  // this disk
  put16(out_, 0);  // disk of the central directory
  // The count appears twice, for this disk and for the whole archive; open() refuses an archive
  // where the two differ.
  put16(out_, static_cast<std::uint16_t>(written_.size()));
  put16(out_, static_cast<std::uint16_t>(written_.size()));
  put32(out_, static_cast<std::uint32_t>(directorySize));
  put32(out_, static_cast<std::uint32_t>(directoryOffset));
  put16(out_, 0);  // comment length
  // out_ is a member, so without the move the whole archive would be copied.
  return std::move(out_);
}

}  // namespace kivano
