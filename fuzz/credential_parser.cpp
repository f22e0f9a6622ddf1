// Fuzzes the sign-in callback's credential parser with whatever a browser (or a page that
// steers it) could deliver: query strings, form bodies, JSON. Credentials it returns always
// carry an access token and a user id.
#include "signin/credential_parser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/percent_decoding.h"

using namespace kivano;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto auth = parseAuth(text)) {
    if (auth->AccessToken.empty() || auth->UserID.empty()) std::abort();
  }
  (void)extractParam(text, "access_token");
  if (auto decoded = decodeQueryComponent(text)) {
    if (decoded->size() > text.size()) std::abort();
  }
  return 0;
}
