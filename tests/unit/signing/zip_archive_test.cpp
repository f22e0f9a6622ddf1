/*
 * Tests the zip writer and reader against each other and against fixed byte offsets. Archives come
 * from ZipWriter or are put together field by field as other tools write them; single fields are
 * then overwritten to see whether the damage is refused when the archive is opened or when an
 * entry is read. Opening covers the structure, such as directory, offsets, names and overlaps;
 * reading covers encryption, method, checksum, size and deflate data. The offsets used for damage
 * hold only while the written headers have no extra field and the archive has no comment.
 */
#include "signing/zip_archive.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <random>

#include "base/little_endian.h"
#include "signing/zip_format.h"

namespace kivano {
namespace {

std::uint32_t at32(std::string_view bytes, std::size_t at) {
  return readLittleEndian<std::uint32_t>(bytes, at);
}
std::uint16_t at16(std::string_view bytes, std::size_t at) {
  return readLittleEndian<std::uint16_t>(bytes, at);
}
void set16(std::string& bytes, std::size_t at, std::uint16_t value) {
  writeLittleEndian(bytes, at, value);
}
void set32(std::string& bytes, std::size_t at, std::uint32_t value) {
  writeLittleEndian(bytes, at, value);
}

// A failed add or finish is reported by EXPECT, which doesn't stop the test; value() then runs on
// a failed result, so pass only entries the writer accepts.
std::string written(std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
  ZipWriter writer;
  for (auto [name, content] : entries) EXPECT_TRUE(writer.add(name, content));
  auto archive = std::move(writer).finish();
  EXPECT_TRUE(archive);
  return archive.value();
}

using namespace zip;

// Where the name of the first entry stands.
constexpr std::size_t kName = kLocalHeaderSize;
// Finds the end record by counting back from the end of the file, which works only because the
// archive comment is empty.
std::size_t centralDirectory(const std::string& archive) {
  return at32(archive, archive.size() - kEndRecordSize + endOfDirectory::kDirectoryOffset);
}

TEST(ZipArchiveTest, RoundTripKeepsOrderNamesAndContent) {
  const std::string big(100000, 'z');
  const std::string archive = written({{"z.txt", "last letter"},
                                       {"a/", ""},
                                       {"a/b.bin", std::string("\0\1\2", 3)},
                                       {"big", big},
                                       {"empty", ""}});
  auto reader = ZipReader::open(archive);
  ASSERT_TRUE(reader) << reader.error().message;
  const std::vector<std::string> names = {"z.txt", "a/", "a/b.bin", "big", "empty"};
  ASSERT_EQ(reader->entries().size(), names.size());
  const std::vector<std::string> contents = {"last letter", "", std::string("\0\1\2", 3), big, ""};
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(reader->entries()[i].name, names[i]);
    auto content = reader->read(reader->entries()[i]);
    ASSERT_TRUE(content) << content.error().message;
    EXPECT_EQ(content.value(), contents[i]);
  }
  // Stored, the entry would take 100000 bytes; under 1000 shows that it was deflated.
  EXPECT_LT(reader->entries()[3].compressedSize, 1000u);
}

TEST(ZipArchiveTest, WrittenHeadersHaveTheFixedLayout) {
  const std::string archive =
      written({{"a.txt", "hello hello hello"}, {"dir/", ""}, {"ç.txt", "x"}});
  auto reader = ZipReader::open(archive);
  ASSERT_TRUE(reader);
  const auto& entries = reader->entries();

  // Files: deflated, data descriptor flagged, zero time, version 2.0, no extra field.
  const std::size_t local = entries[0].localHeaderOffset;
  EXPECT_EQ(at32(archive, local), 0x04034b50u);
  EXPECT_EQ(at16(archive, local + localHeader::kVersionNeeded), 20);
  EXPECT_EQ(at16(archive, local + localHeader::kFlags), 0x0008);
  EXPECT_EQ(at16(archive, local + localHeader::kMethod), 8);
  EXPECT_EQ(at32(archive, local + localHeader::kTimeAndDate), 0u);
  EXPECT_EQ(at32(archive, local + localHeader::kCrc32), 0u);  // CRC follows the data instead
  EXPECT_EQ(at16(archive, local + localHeader::kExtraLength), 0);
  const std::size_t descriptor = entries[0].dataOffset + entries[0].compressedSize;
  EXPECT_EQ(at32(archive, descriptor), 0x08074b50u);
  EXPECT_EQ(at32(archive, descriptor + dataDescriptor::kCrc32), entries[0].crc32);
  // Uncompressed length of "hello hello hello": 3 * 5 + 2 = 17.
  EXPECT_EQ(at32(archive, descriptor + dataDescriptor::kSize), 17u);

  // Folder: empty and stored. Names outside plain ASCII carry the UTF-8 flag.
  EXPECT_EQ(entries[1].method, 0);
  EXPECT_EQ(entries[1].compressedSize, 0u);
  EXPECT_EQ(entries[2].flags, 0x0808);

  // Central directory: made by 2.0 on MS-DOS, zero times and attributes; empty archive comment.
  const std::size_t central = centralDirectory(archive);
  EXPECT_EQ(at16(archive, central + centralHeader::kVersionMadeBy), 20);
  EXPECT_EQ(at16(archive, central + centralHeader::kVersionNeeded), 20);
  EXPECT_EQ(at32(archive, central + centralHeader::kTimeAndDate), 0u);
  EXPECT_EQ(at16(archive, central + centralHeader::kCommentLength), 0);
  EXPECT_EQ(at16(archive, central + centralHeader::kInternalAttributes), 0);
  EXPECT_EQ(at32(archive, central + centralHeader::kExternalAttributes), 0u);
  EXPECT_EQ(at16(archive, archive.size() - 2), 0);
}

TEST(ZipArchiveTest, Utf8FlagOnlyForUnusualNames) {
  // '}' (0x7D) and '~' (0x7E) are neighbours, so these two cases pin where the unflagged range
  // ends; the backslash is flagged although it lies below that limit.
  const struct {
    std::string name;
    bool flagged;
  } cases[] = {{"plain/name-1_2.txt", false},
               {"tilde~", true},
               {"back\\slash", true},
               {"brace}", false},
               {"tab\tname", true},
               {"\xC3\xA7", true},
               {"\xFF\xFE", false}};  // not UTF-8: no claim that it is
  for (const auto& c : cases) {
    ZipWriter writer;
    ASSERT_TRUE(writer.add(c.name, "x"));
    auto archive = std::move(writer).finish();
    ASSERT_TRUE(archive);
    EXPECT_EQ((at16(archive.value(), localHeader::kFlags) & 0x0800) != 0, c.flagged) << c.name;
  }
}

// Builds a one-entry archive with a stored entry and no data descriptor, as other tools write.
std::string storedArchive(std::string_view name, std::string_view content) {
  // Fields are appended in file order, so adding, dropping or widening one shifts all that follow.
  // For "readme.txt" with "stored text" the directory starts at 30 + 10 + 11 = 51 and is 46 + 10 =
  // 56 bytes long.
  std::string out;
  auto put16 = [&](std::uint16_t v) { appendLittleEndian(out, v); };
  auto put32 = [&](std::uint32_t v) { appendLittleEndian(out, v); };
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
  put32(0x04034b50);
  put16(10);
  put16(0);
  put16(0);
  put32(0x21);
  // CRC and sizes stand in the local header itself, since the flags are 0 and no descriptor
  // follows the data.
  put32(crc);
  put32(std::uint32_t(content.size()));
  put32(std::uint32_t(content.size()));
  put16(std::uint16_t(name.size()));
  put16(0);
  out += name;
  out += content;
  const std::size_t central = out.size();
  put32(0x02014b50);
  // Made-by, version needed and, further down, the external attributes differ from what ZipWriter
  // writes, so the reader must not insist on the writer's values.
  put16(0x031E);
  put16(10);
  put16(0);
  put16(0);
  put32(0x21);
  put32(crc);
  put32(std::uint32_t(content.size()));
  put32(std::uint32_t(content.size()));
  put16(std::uint16_t(name.size()));
  put16(0);
  put16(0);
  put16(0);
  put16(0);
  put32(0x81A40000);
  put32(0);
  out += name;
  const std::size_t size = out.size() - central;
  put32(0x06054b50);
  put16(0);
  put16(0);
  put16(1);
  put16(1);
  put32(std::uint32_t(size));
  put32(std::uint32_t(central));
  put16(0);
  return out;
}

TEST(ZipArchiveTest, ReadsStoredEntriesOfOtherWriters) {
  const std::string archive = storedArchive("readme.txt", "stored text");
  auto reader = ZipReader::open(archive);
  ASSERT_TRUE(reader) << reader.error().message;
  auto content = reader->read(reader->entries()[0]);
  ASSERT_TRUE(content) << content.error().message;
  EXPECT_EQ(content.value(), "stored text");
}

TEST(ZipArchiveTest, RefusesWhatItCannotReadFaithfully) {
  const std::string good = written({{"a.txt", "some text to compress, some text to compress"}});
  const std::size_t central = centralDirectory(good);
  // The offsets in the table count from here and from central. From end, 8 and 10 are the entry
  // counts, 12 the directory size and 16 its offset. From central, 8 is the flags, 10 the method,
  // 16 the CRC, 20 and 24 the compressed and full size, 42 the local header offset.
  const std::size_t end = good.size() - 22;
  const struct {
    const char* what;
    std::function<void(std::string&)> damage;
    // Tells at which stage the damage must show: false means that open has to succeed and only
    // read fails.
    bool failsOnOpen;
  } cases[] = {
      {"empty input", [](std::string& a) { a.clear(); }, true},
      {"truncated", [](std::string& a) { a.resize(a.size() - 5); }, true},
      {"trailing bytes", [](std::string& a) { a += "junk"; }, true},
      {"directory past the end", [&](std::string& a) { set32(a, end + 16, 0xFFFFFF00); }, true},
      {"directory size too big", [&](std::string& a) { set32(a, end + 12, 0x7FFFFFFF); }, true},
      {"more entries than headers",
       [&](std::string& a) {
         // Both counts are raised together, so the refusal must come from the missing second
         // header and not from two counts that differ.
         set16(a, end + 8, 2);
         set16(a, end + 10, 2);
       },
       true},
      {"local offset out of bounds", [&](std::string& a) { set32(a, central + 42, 0x7FFFFFF0); },
       true},
      {"local offset inside the directory",
       [&](std::string& a) { set32(a, central + 42, std::uint32_t(central)); }, true},
      {"compressed size past the data", [&](std::string& a) { set32(a, central + 20, 0x00FFFFFF); },
       true},
      {"zip64 marker", [&](std::string& a) { set32(a, central + 24, 0xFFFFFFFF); }, true},
      {"name mismatch", [&](std::string& a) { a[kName] = 'b'; }, true},
      {"encrypted", [&](std::string& a) { set16(a, central + 8, 0x0009); }, false},
      {"unknown method", [&](std::string& a) { set16(a, central + 10, 12); }, false},
      {"checksum mismatch", [&](std::string& a) { a[central + 16] ^= 1; }, false},
      {"size larger than data", [&](std::string& a) { set32(a, central + 24, 1000); }, false},
      {"size smaller than data", [&](std::string& a) { set32(a, central + 24, 3); }, false},
      {"absurd size", [&](std::string& a) { set32(a, central + 24, 0xFFFFFFF0); }, false},
      {"size out of proportion", [&](std::string& a) { set32(a, central + 24, 200000000); }, false},
      {"damaged deflate data",
       [&](std::string& a) {
         // kName + 5 skips "a.txt" to the first data byte. 0xFF sets both block type bits, a type
         // that deflate reserves, so inflating fails at the first block.
         a[kName + 5] = char(0xFF);
         a[kName + 6] = char(0xFF);
       },
       false},
  };
  for (const auto& c : cases) {
    std::string archive = good;
    c.damage(archive);
    auto reader = ZipReader::open(archive);
    if (c.failsOnOpen) {
      EXPECT_FALSE(reader) << c.what;
      continue;
    }
    ASSERT_TRUE(reader) << c.what << ": " << reader.error().message;
    auto content = reader->read(reader->entries()[0]);
    EXPECT_FALSE(content) << c.what;
    if (!content) {
      EXPECT_TRUE(content.error().message.starts_with("zip: ")) << content.error().message;
    }
  }
}

// Damaged bytes anywhere must give an error or some content, never a read outside the archive
// (the sanitizer build watches this test).
TEST(ZipArchiveTest, RandomDamageIsHandled) {
  const std::string good = written({{"a.txt", std::string(3000, 'a').append("tail")},
                                    {"d/", ""},
                                    {"b.bin", std::string("\x01\x02\x03\xFF", 4)}});
  // The fixed seed gives the same damage on each run, so a failing round can be repeated.
  std::mt19937 random(12345);
  for (int round = 0; round < 3000; ++round) {
    std::string archive = good;
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < flips; ++i) {
      // The new byte may equal the old one, so a round can leave the archive undamaged; success
      // therefore has to be allowed below.
      archive[random() % archive.size()] = static_cast<char>(random());
    }
    // Cuts to a length from 0 to size - 1, so at least one byte goes and the archive may become
    // empty.
    if (round % 7 == 0) archive.resize(random() % archive.size());
    auto reader = ZipReader::open(archive);
    if (!reader) continue;
    for (const ZipEntry& entry : reader->entries()) {
      auto content = reader->read(entry);
      if (content) {
        // Content that is accepted must have the length the entry declares, even after damage.
        EXPECT_EQ(content.value().size(), entry.size);
      }
    }
  }
}

TEST(ZipArchiveTest, RefusesOverlappingEntries) {
  std::string archive = written({{"a.txt", "first"}, {"b.txt", "second"}});
  const std::size_t central = centralDirectory(archive);
  // The second directory header follows the first: 46 fixed bytes plus the 5 of "a.txt".
  const std::size_t second = central + 46 + 5;
  // Both directory entries point at the first local header (the names differ, so rename too).
  set32(archive, second + 42, 0);
  // Without the rename the name check could refuse the archive first, and the test would say
  // nothing about overlaps.
  archive[second + 46] = 'a';
  EXPECT_FALSE(ZipReader::open(archive));
}

}  // namespace
}  // namespace kivano
