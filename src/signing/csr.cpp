/*
 * Builds the request from the inside out: children are encoded first and then wrapped, since a DER
 * length stands before the content it counts. Subject, public key and extension attribute form the
 * request info, which is signed and then joined with the algorithm and the signature in an outer
 * sequence. Errors travel as Result values through element(), so a failed leaf surfaces at the
 * next check in generateDistributorCSR().
 */
#include "signing/csr.h"

#include <vector>

#include "base/base64_text.h"
#include "base/concat.h"
#include "base/trim_space.h"
#include "signing/der.h"

namespace kivano {
namespace {

using namespace std::string_view_literals;

// DER tags used by the request.
constexpr std::uint8_t kBitString = 0x03, kOctetString = 0x04, kOid = 0x06;
constexpr std::uint8_t kUtf8String = 0x0C, kPrintableString = 0x13, kIa5String = 0x16;
// 0xA0 and 0x86 are context-specific tags, [0] constructed for the attributes and [6] primitive
// for a URI; each stands in place of the universal tag.
constexpr std::uint8_t kSequence = 0x30, kSet = 0x31, kAttributes = 0xA0, kUri = 0x86;

// Object identifier contents.
constexpr auto kCommonName = "\x55\x04\x03"sv;
constexpr auto kOrganizationalUnit = "\x55\x04\x0B"sv;
constexpr auto kOrganization = "\x55\x04\x0A"sv;
constexpr auto kLocality = "\x55\x04\x07"sv;
constexpr auto kState = "\x55\x04\x08"sv;
constexpr auto kCountry = "\x55\x04\x06"sv;
constexpr auto kEmailAddress = "\x2A\x86\x48\x86\xF7\x0D\x01\x09\x01"sv;
constexpr auto kExtensionRequest = "\x2A\x86\x48\x86\xF7\x0D\x01\x09\x0E"sv;
constexpr auto kSubjectAltName = "\x55\x1D\x11"sv;

// A complete element, unlike the bare contents above. The sv suffix keeps the zero byte; a view
// made from a plain literal would end before it.
constexpr auto kVersion0 = "\x02\x01\x00"sv;
constexpr auto kSha512WithRsa = "\x30\x0D\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0D\x05\x00"sv;

// Wraps the joined parts in one element, passing on the first error among them.
Result<std::string> element(std::uint8_t tag,
                            std::initializer_list<const Result<std::string>*> parts) {
  std::string content;
  for (const Result<std::string>* part : parts) {
    if (!*part) return part->error();
    content += part->value();
  }
  return derElement(tag, content);
}

// Empty attributes are still encoded, so the subject has the same seven in the same order whatever
// the e-mail. The common name takes 19 bytes: 5 for the identifier, 10 for the value and 2 each
// for the sequence and set headers.
Result<std::string> subjectName(std::string_view email) {
  const auto cn = buildRDN(kCommonName, kUtf8String, "TizenSDK");
  const auto ou = buildRDN(kOrganizationalUnit, kUtf8String, "");
  const auto o = buildRDN(kOrganization, kUtf8String, "");
  const auto l = buildRDN(kLocality, kUtf8String, "");
  const auto st = buildRDN(kState, kUtf8String, "");
  const auto c = buildRDN(kCountry, kPrintableString, "");
  const auto mail = buildRDN(kEmailAddress, kIa5String, email);
  return element(kSequence, {&cn, &ou, &o, &l, &st, &c, &mail});
}

// [0] { Attribute extensionRequest { Extensions { subjectAltName: the package and device URIs } } }
Result<std::string> extensionRequest(std::string_view duid) {
  const auto packageUri = derElement(kUri, "URN:tizen:packageid=");
  const auto deviceUri = derElement(kUri, concat({"URN:tizen:deviceid=", duid}));
  const auto names = element(kSequence, {&packageUri, &deviceUri});
  // An extension's value is an OCTET STRING whose content is itself DER, hence this extra
  // wrapping.
  const auto nameOctets = element(kOctetString, {&names});
  const auto sanOid = derElement(kOid, kSubjectAltName);
  const auto extension = element(kSequence, {&sanOid, &nameOctets});
  const auto extensions = element(kSequence, {&extension});
  const auto values = element(kSet, {&extensions});
  const auto requestOid = derElement(kOid, kExtensionRequest);
  const auto attribute = element(kSequence, {&requestOid, &values});
  return element(kAttributes, {&attribute});
}

std::string pem(std::string_view der) {
  return "-----BEGIN CERTIFICATE REQUEST-----\n" + wrapLines(base64Encode(der), 64) +
         "\n-----END CERTIFICATE REQUEST-----\n";
}

}  // namespace

Result<std::string> generateDistributorCSR(const PrivateKey& key, std::string_view email,
                                           std::string_view duid) {
  duid = trimSpace(duid);
  // Checked after trimming, so that what is left decides. An empty e-mail is let through and
  // encoded as an empty value.
  if (duid.empty()) return Error{"TV DUID boş olamaz"};
  email = trimSpace(email);

  const Result<std::string> version = std::string(kVersion0);
  const auto subject = subjectName(email);
  const auto publicKey = publicKeyDer(key);
  const auto attributes = extensionRequest(duid);
  const auto requestInfo = element(kSequence, {&version, &subject, &publicKey, &attributes});
  if (!requestInfo) return requestInfo.error();

  // The signature covers the whole request-info element, tag and length included. The same bytes
  // must go into the request below, or the signature would not verify.
  auto signature = signSha512(key, requestInfo.value());
  if (!signature) return signature.error();
  // A BIT STRING starts with its number of unused bits, here 0. A 2048-bit key gives a 256-byte
  // signature, so the content is 257 bytes and the header 03 82 01 01.
  const auto signatureBits = derElement(kBitString, concat({"\x00"sv, signature.value()}));
  const Result<std::string> algorithm = std::string(kSha512WithRsa);
  const auto request = element(kSequence, {&requestInfo, &algorithm, &signatureBits});
  if (!request) return request.error();
  return pem(request.value());
}

}  // namespace kivano
