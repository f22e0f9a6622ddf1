// Fuzzes the signature file rewrite with any text as "signature1.xml". Properties: it refuses,
// or it keeps everything before <SignatureValue> and after </KeyInfo> as it was and puts both
// certificate bodies between them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "signing/rsa_key.h"
#include "signing/wgt_resign.h"

using namespace kivano;

namespace {

constexpr std::string_view kDistributorBody = "RElTVFJJQlVUT1I=";
constexpr std::string_view kCaBody = "QVVUSE9SSVRZ";

const PrivateKey& fuzzKey() {
  static const PrivateKey key = [] {
    auto made = generateRsaKey(2048);
    if (!made) std::abort();
    return made.value();
  }();
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<char> bytes(data, data + size);
  const std::string_view file(bytes.data(), bytes.size());

  auto resigned = resignSignature1(file, fuzzKey(), kDistributorBody, kCaBody);
  if (!resigned) return 0;
  const std::string& out = resigned.value();
  const std::size_t value = file.find("<SignatureValue>");
  const std::size_t keyInfoEnd = file.find("</KeyInfo>");
  if (value == std::string_view::npos || keyInfoEnd == std::string_view::npos) std::abort();
  const std::string_view before = file.substr(0, value);
  const std::string_view after = file.substr(keyInfoEnd + std::string_view("</KeyInfo>").size());
  if (out.compare(0, before.size(), before) != 0) std::abort();
  if (out.size() < after.size() ||
      out.compare(out.size() - after.size(), after.size(), after) != 0) {
    std::abort();
  }
  if (out.find(kDistributorBody) == std::string::npos || out.find(kCaBody) == std::string::npos) {
    std::abort();
  }
  return 0;
}
