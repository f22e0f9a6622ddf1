// Fuzzes the command gate's body reader: a POST body from the page, or from anything that got
// hold of the token. It must give a table (possibly empty) for any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "wizard/server.h"

using namespace kivano;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const CommandArgs args =
      decodeCommandArgs(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)argument(args, "ip");
  return 0;
}
