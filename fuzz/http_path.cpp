// Fuzzes the request-target cleaner and the redirect it leads to. Input: a raw request target
// ("/path?query"). Properties: the clean form of a decoded path is rooted and clean (cleaning it
// again changes nothing), and the redirect location never carries a control byte and never
// leaves this origin (one "/" first, never "//" or "/\").
#include "wizard/http_path.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/percent_decoding.h"

using namespace kivano;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view target(reinterpret_cast<const char*>(data), size);
  const std::size_t query = target.find('?');
  const std::string_view rawPath = target.substr(0, query);
  const std::string_view rawQuery =
      query == std::string_view::npos ? std::string_view() : target.substr(query + 1);

  auto decoded = decodePercentEscapes(rawPath);
  if (!decoded) return 0;
  const std::string clean = cleanPath(*decoded);
  if (clean.empty() || clean.front() != '/') std::abort();
  if (cleanPath(clean) != clean) std::abort();

  const std::string location = redirectLocation(clean, rawQuery);
  if (location.empty() || location.front() != '/') std::abort();
  if (location.size() > 1 && (location[1] == '/' || location[1] == '\\')) std::abort();
  for (unsigned char c : location) {
    if (c < 0x20 || c == 0x7f) std::abort();
  }
  return 0;
}
