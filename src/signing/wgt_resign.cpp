/*
 * Rebuilds a package entry by entry: resignWGT() reads each one through ZipReader and hands it to
 * ZipWriter in the same order, sending signature1.xml through resignSignature1() on the way. That
 * function signs a canonical copy of the signed-info block, leaves the block in the file as it
 * was, and replaces the span from the signature value to the end of the key info. A failure at any
 * step ends the work with an Error and no partial package.
 */
#include "signing/wgt_resign.h"

#include "base/base64_text.h"
#include "signing/zip_archive.h"

namespace kivano {
namespace {

constexpr std::string_view kSignatureFileName = "signature1.xml";
constexpr std::size_t kLineWidth = 76;

// The searched text must not be empty, since an empty one matches at every position. The search
// resumes after the inserted text, so a replacement is not scanned again.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// The signed-info block as exclusive canonicalization gives it: the block is written canonically
// in the file except for the namespace it inherits from <Signature> and possible CR LF line ends.
std::string canonicalSignedInfo(std::string_view block) {
  // A verifier digests the block after an XML parser has turned CR LF into LF, so a signature over
  // the raw file text would not match.
  std::string text = replaceAll(std::string(block), "<SignedInfo>",
                                "<SignedInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\">");
  return replaceAll(std::move(text), "\r\n", "\n");
}

std::string certificateElement(std::string_view body) {
  return "<X509Certificate>\n" + wrapLines(body, kLineWidth) + "\n</X509Certificate>\n";
}

}  // namespace

Result<std::string> resignSignature1(std::string_view signatureFile, const PrivateKey& key,
                                     std::string_view distributorBody, std::string_view caBody) {
  constexpr std::string_view kOpen = "<SignedInfo>", kClose = "</SignedInfo>";
  const auto open = signatureFile.find(kOpen);
  const auto close = signatureFile.find(kClose);
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return Error{"signature1.xml içinde <SignedInfo> bulunamadı"};
  }
  // The span takes in both tags, as they are part of what is signed.
  const auto signedInfo = signatureFile.substr(open, close + kClose.size() - open);
  auto signature = signSha512(key, canonicalSignedInfo(signedInfo));
  if (!signature) return signature.error();

  constexpr std::string_view kValue = "<SignatureValue>", kKeyInfoEnd = "</KeyInfo>";
  const auto value = signatureFile.find(kValue);
  const auto keyInfoEnd = signatureFile.find(kKeyInfoEnd);
  if (value == std::string_view::npos || keyInfoEnd == std::string_view::npos ||
      keyInfoEnd < value) {
    return Error{"signature1.xml içinde SignatureValue/KeyInfo bulunamadı"};
  }

  // Text before the old signature value is kept byte for byte, and so is what follows the key
  // info. The old value, the key info and whatever lay between them are dropped.
  std::string out(signatureFile.substr(0, value));
  out += "<SignatureValue>\n";
  out += wrapLines(base64Encode(signature.value()), kLineWidth);
  out += "\n</SignatureValue>\n<KeyInfo>\n<X509Data>\n";
  out += certificateElement(distributorBody);
  out += certificateElement(caBody);
  out += "</X509Data>\n</KeyInfo>";
  out += signatureFile.substr(keyInfoEnd + kKeyInfoEnd.size());
  return out;
}

Result<std::string> resignWGT(std::string_view package, std::string_view caCert,
                              const PrivateKey& key, std::string_view distributorCert) {
  auto source = ZipReader::open(package);
  if (!source) return source.error();
  ZipWriter output;
  // The new archive is about as large as the old one: every entry is deflated again at a similar
  // level, and only one small file changes.
  output.reserve(package.size() + package.size() / 16 + 4096);
  bool found = false;
  for (const ZipEntry& entry : source->entries()) {
    auto content = source->read(entry);
    if (!content) return content.error();
    std::optional<std::uint32_t> checkedCrc = entry.crc32;  // read() compared it with the content
    // The full entry name is compared, so a file of this name inside a folder does not match and
    // is copied like the others.
    if (entry.name == kSignatureFileName) {
      auto resigned =
          resignSignature1(content.value(), key, pemBody(distributorCert), pemBody(caCert));
      if (!resigned) return resigned.error();
      content = std::move(resigned);
      // The old CRC belongs to the replaced text; without one, add() computes it from the new
      // content.
      checkedCrc.reset();
      found = true;
    }
    if (auto added = output.add(entry.name, content.value(), checkedCrc); !added) {
      return added.error();
    }
  }
  // finish() is called on an rvalue because it uses up the writer.
  auto archive = std::move(output).finish();
  if (!archive) return archive.error();
  // Known only after the loop has seen every entry. The finished archive is then dropped, so a
  // package without a new signature is not returned as a success.
  if (!found) return Error{"paket içinde signature1.xml bulunamadı"};
  return archive;
}

}  // namespace kivano
