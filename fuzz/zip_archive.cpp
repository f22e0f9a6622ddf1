// Fuzzes the zip reader with archive bytes that could be anything (the package is ours, but the
// reader must not trust it). Properties: it never reads outside the archive (the sanitizers
// watch), and an archive it reads completely round-trips through the writer: written again and
// read back, it gives the same names and contents in the same order.
#include "signing/zip_archive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace kivano;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly the input, so that a read past its end is caught.
  const std::vector<char> bytes(data, data + size);
  const std::string_view archive(bytes.data(), bytes.size());

  auto reader = ZipReader::open(archive);
  if (!reader) return 0;
  std::vector<std::pair<std::string, std::string>> files;
  for (const ZipEntry& entry : reader->entries()) {
    if (entry.dataOffset > size) std::abort();
    auto content = reader->read(entry);
    if (!content) return 0;
    if (content->size() != entry.size) std::abort();
    files.emplace_back(entry.name, std::move(content).value());
  }

  ZipWriter writer;
  for (const auto& [name, content] : files) {
    if (!writer.add(name, content)) return 0;
  }
  auto written = std::move(writer).finish();
  if (!written) return 0;
  auto again = ZipReader::open(written.value());
  if (!again || again->entries().size() != files.size()) std::abort();
  for (std::size_t i = 0; i < files.size(); ++i) {
    const ZipEntry& entry = again->entries()[i];
    auto content = again->read(entry);
    if (!content || entry.name != files[i].first || content.value() != files[i].second) {
      std::abort();
    }
  }
  return 0;
}
