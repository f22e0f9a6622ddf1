/*
 * Tests the re-signing of a widget package, first on a small signature text passed to
 * resignSignature1, then on whole archives passed to resignWGT. Results are checked by cutting the
 * signature value out of the new text, rebuilding the canonical signed-info and verifying one
 * against the other with the test key, so a wrong hash input shows up as a failed verification.
 * The demo package tests read embedded files and depend on their content: a two-certificate chain,
 * signatures that verify as they are, and the app id in config.xml.
 */
#include "signing/wgt_resign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "base/base64_text.h"
#include "platform/assets.h"
#include "signing/zip_archive.h"
#include "support/test_keys.h"

namespace kivano {
namespace {

using test::testKey;

constexpr std::string_view kNamespaced =
    "<SignedInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\">";

// Returns what lies between the first open tag and the next close tag, without the tags, or an
// empty string when either is missing. An empty result can therefore also mean an empty element.
std::string between(std::string_view text, std::string_view open, std::string_view close) {
  const auto start = text.find(open);
  const auto end = text.find(close, start);
  if (start == std::string_view::npos || end == std::string_view::npos) return {};
  return std::string(text.substr(start + open.size(), end - start - open.size()));
}

std::vector<std::string> certificateElements(std::string_view signatureFile) {
  std::vector<std::string> out;
  const std::string text(signatureFile);
  // The group takes anything but '<', so one match can't run over into the next element. Line
  // feeds must stand right inside both tags; an element with CR LF there is not found.
  const std::regex element("<X509Certificate>\n([^<]*)\n</X509Certificate>");
  for (std::sregex_iterator it(text.begin(), text.end(), element), end; it != end; ++it) {
    out.push_back((*it)[1]);
  }
  return out;
}

// The signed-info text as the verifier canonicalizes it.
std::string canonicalSignedInfo(std::string_view signatureFile) {
  std::string block =
      "<SignedInfo>" + between(signatureFile, "<SignedInfo>", "</SignedInfo>") + "</SignedInfo>";
  // In the file the namespace is inherited from the Signature element, but canonical XML writes it
  // on the element that is signed, so the 12 characters of "<SignedInfo>" are swapped for the tag
  // that declares it.
  block.replace(0, 12, kNamespaced);
  // XML parsing turns CR LF into LF before the text is hashed. After the erase, at points to the
  // LF, where the next search can go on.
  for (auto at = block.find("\r\n"); at != std::string::npos; at = block.find("\r\n", at)) {
    block.erase(at, 1);
  }
  return block;
}

std::string pemOf(std::string_view body) {
  return "-----BEGIN CERTIFICATE-----\n" + wrapLines(body, 64) + "\n-----END CERTIFICATE-----\n";
}

// Holds each tag that the re-signing looks for once, with LF line ends. Adjacent literals join, so
// the "</" and "KeyInfo>" split over two lines form one closing tag.
const std::string kSignatureFile =
    "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"DistributorSignature\">\n"
    "<SignedInfo>\n<Reference URI=\"a\"></Reference>\n</SignedInfo>\n"
    "<SignatureValue>\nOLD\n</SignatureValue>\n"
    "<KeyInfo>\n<X509Data>\n<X509Certificate>\nOLDCERT\n</X509Certificate>\n</X509Data>\n</"
    "KeyInfo>\n"
    "<Object Id=\"prop\"></Object>\n</Signature>";

TEST(WgtResignTest, SignatureFileIsRewrittenAtItsFourTags) {
  const std::string distributorBody(100, 'D'), caBody(10, 'C');
  auto resigned = resignSignature1(kSignatureFile, testKey(), distributorBody, caBody);
  ASSERT_TRUE(resigned) << resigned.error().message;

  const std::string value = between(resigned.value(), "<SignatureValue>\n", "\n</SignatureValue>");
  // A 256-byte signature gives 86 groups of 4 base64 characters, 344 in all; the five lines have 4
  // line feeds between them.
  ASSERT_EQ(value.size(), 344u + 4);  // five lines of 76, 76, 76, 76 and 40
  EXPECT_EQ(value, wrapLines(base64Encode(test::base64Decode(value)), 76));
  const std::string expected =
      "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"DistributorSignature\">\n"
      "<SignedInfo>\n<Reference URI=\"a\"></Reference>\n</SignedInfo>\n"
      "<SignatureValue>\n" +
      value +
      "\n</SignatureValue>\n"
      "<KeyInfo>\n<X509Data>\n<X509Certificate>\n" +
      std::string(76, 'D') + "\n" + std::string(24, 'D') +
      "\n</X509Certificate>\n<X509Certificate>\nCCCCCCCCCC\n"
      "</X509Certificate>\n</X509Data>\n</KeyInfo>\n<Object Id=\"prop\"></Object>\n</Signature>";
  EXPECT_EQ(resigned.value(), expected);
  EXPECT_TRUE(test::verifiesWithKey(testKey(), canonicalSignedInfo(kSignatureFile),
                                    test::base64Decode(value)));

  // The same input has to give the same bytes, so the signature scheme must not mix in a random
  // salt.
  auto again = resignSignature1(kSignatureFile, testKey(), distributorBody, caBody);
  ASSERT_TRUE(again);
  EXPECT_EQ(again.value(), resigned.value());
}

TEST(WgtResignTest, CrLfFileIsHashedWithLfAndKeepsItsOwnLineEnds) {
  std::string crlf;
  for (char c : kSignatureFile) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  auto resigned = resignSignature1(crlf, testKey(), "", "");
  ASSERT_TRUE(resigned);
  const std::string value = between(resigned.value(), "<SignatureValue>\n", "\n</SignatureValue>");
  EXPECT_TRUE(test::verifiesWithKey(testKey(), canonicalSignedInfo(kSignatureFile),
                                    test::base64Decode(value)));
  EXPECT_TRUE(resigned->starts_with(crlf.substr(0, crlf.find("<SignatureValue>"))));
  EXPECT_TRUE(resigned->ends_with("</KeyInfo>\r\n<Object Id=\"prop\"></Object>\r\n</Signature>"));
  // The inserted elements are written with LF even in a CR LF file, and an empty body still leaves
  // its two line feeds.
  EXPECT_NE(resigned->find("<X509Certificate>\n\n</X509Certificate>\n"), std::string::npos);
}

TEST(WgtResignTest, MissingTagsGiveTheirErrors) {
  const struct {
    std::string from, to, error;
  } cases[] = {
      {"<SignedInfo>", "<SignedInfo >", "signature1.xml içinde <SignedInfo> bulunamadı"},
      {"</SignedInfo>", "</Signedinfo>", "signature1.xml içinde <SignedInfo> bulunamadı"},
      {"<SignatureValue>", "<ds:SignatureValue>",
       "signature1.xml içinde SignatureValue/KeyInfo bulunamadı"},
      {"</KeyInfo>", "</KeyInfo >", "signature1.xml içinde SignatureValue/KeyInfo bulunamadı"},
  };
  // Each case breaks one tag by a small change, a blank, a letter's case or a prefix, so the tags
  // must match exactly. The two SignedInfo tags share one message, as do SignatureValue and
  // KeyInfo.
  for (const auto& c : cases) {
    std::string file = kSignatureFile;
    file.replace(file.find(c.from), c.from.size(), c.to);
    auto resigned = resignSignature1(file, testKey(), "D", "C");
    ASSERT_FALSE(resigned) << c.from;
    EXPECT_EQ(resigned.error().message, c.error);
  }
}

TEST(WgtResignTest, DemoPackageGetsANewDistributorSignatureAndNothingElseChanges) {
  const auto package = embeddedFile(kPackageFile);
  const auto caCert = embeddedFile(kCaCertificateFile);
  ASSERT_TRUE(package && caCert);
  // This is plain text in base64, not a certificate, so the test passes only as long as resignWGT
  // copies the body without parsing it.
  const std::string distributorBody = base64Encode("a distributor certificate stand-in");
  auto resigned = resignWGT(*package, *caCert, testKey(), pemOf(distributorBody));
  ASSERT_TRUE(resigned) << resigned.error().message;

  auto before = ZipReader::open(*package);
  auto after = ZipReader::open(resigned.value());
  ASSERT_TRUE(before && after);
  ASSERT_EQ(before->entries().size(), after->entries().size());
  // Entries are compared by index, so the order within the package must stay the same as well as
  // the names and contents.
  for (std::size_t i = 0; i < before->entries().size(); ++i) {
    const ZipEntry& entry = after->entries()[i];
    EXPECT_EQ(entry.name, before->entries()[i].name);
    auto oldContent = before->read(before->entries()[i]);
    auto newContent = after->read(entry);
    ASSERT_TRUE(oldContent && newContent);
    if (entry.name != "signature1.xml") {
      EXPECT_EQ(newContent.value(), oldContent.value()) << entry.name;
      continue;
    }
    // Same signed-info, new signature by the new key, chain: new certificate then the CA's.
    EXPECT_EQ(canonicalSignedInfo(newContent.value()), canonicalSignedInfo(oldContent.value()));
    const std::string value =
        between(newContent.value(), "<SignatureValue>\n", "\n</SignatureValue>");
    EXPECT_TRUE(test::verifiesWithKey(testKey(), canonicalSignedInfo(newContent.value()),
                                      test::base64Decode(value)));
    const auto oldChain = certificateElements(oldContent.value());
    const auto newChain = certificateElements(newContent.value());
    ASSERT_EQ(oldChain.size(), 2u);
    ASSERT_EQ(newChain.size(), 2u);
    EXPECT_EQ(newChain[0], wrapLines(distributorBody, 76));
    // The CA certificate handed in is the one already in the package, so the second element must
    // stay equal down to its line breaks.
    EXPECT_EQ(newChain[1], oldChain[1]);
    EXPECT_TRUE(newContent->ends_with(oldContent->substr(oldContent->find("</KeyInfo>"))));
  }
}

TEST(WgtResignTest, DemoPackageSignaturesVerifyAsShipped) {
  auto package = ZipReader::open(*embeddedFile(kPackageFile));
  ASSERT_TRUE(package);
  for (const ZipEntry& entry : package->entries()) {
    if (!entry.name.ends_with("signature1.xml") && entry.name != "author-signature.xml") continue;
    auto file = package->read(entry);
    ASSERT_TRUE(file);
    const auto chain = certificateElements(file.value());
    ASSERT_FALSE(chain.empty());
    const std::string value = between(file.value(), "<SignatureValue>\n", "\n</SignatureValue>");
    // The first element of the chain has to be the signer's certificate, since its key is the one
    // that verifies the value.
    EXPECT_TRUE(test::verifiesWithCertificate(
        test::base64Decode(chain[0]), canonicalSignedInfo(file.value()), test::base64Decode(value)))
        << entry.name;
  }
}

// The TV installs and starts the app by the id it is given; it must be the embedded package's.
TEST(WgtResignTest, DemoPackageIsTheAppTheTvIsToldToInstall) {
  auto package = ZipReader::open(*embeddedFile(kPackageFile));
  ASSERT_TRUE(package);
  const auto config =
      std::find_if(package->entries().begin(), package->entries().end(),
                   [](const ZipEntry& entry) { return entry.name == "config.xml"; });
  ASSERT_NE(config, package->entries().end());
  auto text = package->read(*config);
  ASSERT_TRUE(text);
  EXPECT_NE(text.value().find("<tizen:application id=\"" + std::string(kAppId) + "\""),
            std::string::npos);
}

ZipWriter packageWith(std::initializer_list<std::pair<std::string_view, std::string_view>> files) {
  ZipWriter writer;
  for (auto [name, content] : files) EXPECT_TRUE(writer.add(name, content));
  return writer;
}

TEST(WgtResignTest, OnlyTopLevelSignature1IsResigned) {
  // A folder, a capital letter and a trailing blank: the name has to equal signature1.xml exactly.
  for (std::string_view name : {"META-INF/signature1.xml", "Signature1.xml", "signature1.xml "}) {
    auto archive = packageWith({{"config.xml", "<widget/>"}, {name, kSignatureFile}}).finish();
    ASSERT_TRUE(archive);
    auto resigned = resignWGT(archive.value(), pemOf("CA"), testKey(), pemOf("DIST"));
    ASSERT_FALSE(resigned) << name;
    EXPECT_EQ(resigned.error().message, "paket içinde signature1.xml bulunamadı");
  }

  auto twice = packageWith({{"signature1.xml", kSignatureFile}, {"signature1.xml", kSignatureFile}})
                   .finish();
  ASSERT_TRUE(twice);
  auto resigned = resignWGT(twice.value(), pemOf("CA"), testKey(), pemOf("DIST"));
  ASSERT_TRUE(resigned);
  auto reader = ZipReader::open(resigned.value());
  ASSERT_TRUE(reader);
  // Both entries of the same name must carry the new chain, so re-signing can't stop at the first
  // match.
  for (const ZipEntry& entry : reader->entries()) {
    auto content = reader->read(entry);
    ASSERT_TRUE(content);
    EXPECT_EQ(certificateElements(content.value()), (std::vector<std::string>{"DIST", "CA"}));
  }
}

TEST(WgtResignTest, DamagedPackageGivesTheReadersError) {
  std::string package(*embeddedFile(kPackageFile));
  auto reader = ZipReader::open(package);
  ASSERT_TRUE(reader);
  // The byte changed is the eleventh of the last entry's data, which must be at least that long.
  // It belongs to no header and not to the directory, so the damage shows only once that entry's
  // content is read.
  const ZipEntry& last = reader->entries().back();
  package[last.dataOffset + 10] ^= 0x55;
  auto resigned = resignWGT(package, pemOf("CA"), testKey(), pemOf("DIST"));
  ASSERT_FALSE(resigned);
  EXPECT_TRUE(resigned.error().message.starts_with("zip: ")) << resigned.error().message;
}

}  // namespace
}  // namespace kivano
