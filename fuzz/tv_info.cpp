// Fuzzes the reader of a TV's information answer and the cleaning of its texts. Besides memory
// safety it checks what the callers rely on: a shown text is at most 64 characters of valid
// UTF-8 with no control character left, a developer address is empty or dotted IPv4, and a model
// year is 0 or of this century.
#include "tv/tv_info.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace kivano;

namespace {

// Bytes of the UTF-8 sequence a lead byte starts; 0 for a byte that starts none.
std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

bool isControl(char32_t c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E ||
         c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Walks the text as UTF-8; aborts on a malformed sequence or a character cleaning must remove,
// and gives the number of characters.
std::size_t checkedCharacters(std::string_view text) {
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = sequenceLength(lead);
    if (length == 0 || at + length > text.size()) std::abort();
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) std::abort();
      c = c << 6 | (next & 0x3F);
    }
    if (length > 1 && c < kSmallest[length]) std::abort();  // overlong
    if (isControl(c) || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) std::abort();
    at += length;
  }
  return count;
}

void checkShown(std::string_view text) {
  if (checkedCharacters(text) > 64) std::abort();
}

// The system's reader judges the address: it takes no leading zeros, and its own dotted form of
// what it read is the text again only for an address written the one plain way.
bool isDottedIPv4(const std::string& text) {
  in_addr address{};
  char again[INET_ADDRSTRLEN];
  return inet_pton(AF_INET, text.c_str(), &address) == 1 &&
         inet_ntop(AF_INET, &address, again, sizeof again) != nullptr && text == again;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  checkShown(cleanInfoText(bytes));

  if (auto info = parseTvInfo(bytes)) {
    checkShown(info->name);
    checkShown(info->modelName);
    checkShown(info->powerState);
    if (!info->developerIP.empty() && !isDottedIPv4(info->developerIP)) std::abort();
    if (info->modelYear != 0 && (info->modelYear < 2000 || info->modelYear > 2099)) std::abort();
  }
  return 0;
}
