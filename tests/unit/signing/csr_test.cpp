/*
 * Builds certificate requests from a test key and examines them in two ways: as OpenSSL reads
 * them, and byte by byte in their DER form. The parsed view shows that a standard reader finds the
 * subject, the URIs and a valid signature; the byte view pins encodings such a reader would not
 * report. The byte checks assume a 2048-bit RSA key, whose signature is 256 bytes long. The
 * remaining tests cover repeatable output and refused input.
 */
#include "signing/csr.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <vector>

#include "base/base64_text.h"
#include "support/test_keys.h"

namespace kivano {
namespace {

using namespace std::string_literals;
using test::testKey;

std::string derOf(const std::string& pem) {
  return test::base64Decode(pemBody(pem));
}

// The defaults describe a request that could not be read, so a failed parse shows up as failed
// expectations in the test.
struct ParsedRequest {
  std::vector<std::pair<std::string, std::string>> subject;  // short name, value
  std::vector<std::string> uris;
  bool signatureValid = false;
  std::string algorithm;
};

ParsedRequest parse(const std::string& pem) {
  ParsedRequest parsed;
  // The BIO reads straight from `pem` without copying it, so the string has to outlive it.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), int(pem.size())),
                                                BIO_free);
  std::unique_ptr<X509_REQ, decltype(&X509_REQ_free)> request(
      PEM_read_bio_X509_REQ(bio.get(), nullptr, nullptr, nullptr), X509_REQ_free);
  if (!request) return parsed;
  const X509_NAME* name = X509_REQ_get_subject_name(request.get());
  for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(entry);
    // The length is passed along because an ASN.1 string may hold zero bytes; an empty entry is
    // kept as an empty value.
    parsed.subject.emplace_back(
        OBJ_nid2sn(OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry))),
        std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                    ASN1_STRING_length(value)));
  }
  // This stack and the decoded names below are allocated for the caller, hence the two frees after
  // the loop. Without a subject alternative name `names` is null, which the loop condition and
  // GENERAL_NAMES_free both accept.
  STACK_OF(X509_EXTENSION)* extensions = X509_REQ_get_extensions(request.get());
  auto* names = static_cast<GENERAL_NAMES*>(
      X509V3_get_d2i(extensions, NID_subject_alt_name, nullptr, nullptr));
  for (int i = 0; names && i < sk_GENERAL_NAME_num(names); ++i) {
    const GENERAL_NAME* general = sk_GENERAL_NAME_value(names, i);
    if (general->type != GEN_URI) continue;
    const ASN1_STRING* uri = general->d.uniformResourceIdentifier;
    parsed.uris.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(uri)),
                             ASN1_STRING_length(uri));
  }
  GENERAL_NAMES_free(names);
  sk_X509_EXTENSION_pop_free(extensions, X509_EXTENSION_free);
  // The key comes from the request itself, so this proves that its owner signed it. Errors can be
  // negative, hence the comparison with 1.
  parsed.signatureValid = X509_REQ_verify(request.get(), X509_REQ_get0_pubkey(request.get())) == 1;
  parsed.algorithm = OBJ_nid2sn(X509_REQ_get_signature_nid(request.get()));
  return parsed;
}

// The blanks and the tab around the e-mail and the DUID must be gone. Comparing vectors fixes the
// order of the entries too, and the empty ones must be present.
TEST(CsrTest, StandardParserReadsSubjectNamesAndSignature) {
  auto pem = generateDistributorCSR(testKey(), "  user@example.com ", "  DUID-123 \t");
  ASSERT_TRUE(pem) << pem.error().message;
  const ParsedRequest parsed = parse(pem.value());
  const std::vector<std::pair<std::string, std::string>> subject = {
      {"CN", "TizenSDK"},
      {"OU", ""},
      {"O", ""},
      {"L", ""},
      {"ST", ""},
      {"C", ""},
      {"emailAddress", "user@example.com"}};
  EXPECT_EQ(parsed.subject, subject);
  EXPECT_EQ(parsed.uris,
            (std::vector<std::string>{"URN:tizen:packageid=", "URN:tizen:deviceid=DUID-123"}));
  EXPECT_TRUE(parsed.signatureValid);
  EXPECT_EQ(parsed.algorithm, "RSA-SHA512");
}

TEST(CsrTest, PemFormAndLayoutOfTheDer) {
  auto pem = generateDistributorCSR(testKey(), "", "DUID");
  ASSERT_TRUE(pem);
  const std::string begin = "-----BEGIN CERTIFICATE REQUEST-----\n";
  const std::string end = "-----END CERTIFICATE REQUEST-----\n";
  ASSERT_TRUE(pem->starts_with(begin));
  ASSERT_TRUE(pem->ends_with(end));
  const std::string base64 = pem->substr(begin.size(), pem->size() - begin.size() - end.size());
  std::size_t lines = 0;
  for (std::size_t at = 0; at < base64.size(); ++lines) {
    const std::size_t lf = base64.find('\n', at);
    ASSERT_NE(lf, std::string::npos);
    // Only the last line may be shorter than 64 characters. The check for more than one line,
    // after the loop, makes sure this exact comparison ran.
    if (lf + 1 < base64.size()) {
      EXPECT_EQ(lf - at, 64u);
    }
    EXPECT_LE(lf - at, 64u);
    at = lf + 1;
  }
  EXPECT_GT(lines, 1u);

  const std::string der = derOf(pem.value());
  // 30 82 opens a sequence whose length takes two more bytes, so the header is four bytes long:
  // the inner sequence starts at 4 and its first member, version 0, at 8.
  EXPECT_EQ(der.substr(0, 2), "\x30\x82");  // the request
  EXPECT_EQ(der.substr(4, 2), "\x30\x82");  // the request information
  EXPECT_EQ(der.substr(8, 3), "\x02\x01\x00"s);
  // An empty e-mail still gets its entry, ending in a string of length 0. The `s` suffix is needed
  // for the zero byte, at which a plain literal would end.
  EXPECT_NE(der.find("\x31\x0F\x30\x0D\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x09\x01\x16\x00"s),
            std::string::npos);
  // The length bytes count the text: 0x14 is 20 for the package URI, 0x17 is 23 for the 19
  // characters before the DUID plus its 4.
  EXPECT_NE(der.find("\x86\x14URN:tizen:packageid=\x86\x17URN:tizen:deviceid=DUID"s),
            std::string::npos);
  EXPECT_NE(der.find("\x30\x82\x01\x22\x30\x0D\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01"s),
            std::string::npos);  // the 294-byte public key block
  // The bit string's length 0x0101 is 257: one byte for the unused bits, then the 256 of the
  // signature.
  const std::string tail =
      "\x30\x0D\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0D\x05\x00"
      "\x03\x82\x01\x01\x00"s;
  EXPECT_EQ(der.substr(der.size() - 256 - tail.size(), tail.size()), tail);
}

// This holds only while nothing random or time-dependent enters the request; RSA signatures with
// PKCS #1 v1.5 padding have no salt.
TEST(CsrTest, SameInputsGiveTheSameText) {
  auto first = generateDistributorCSR(testKey(), "a@b.c", "DUID");
  auto second = generateDistributorCSR(testKey(), "a@b.c", "DUID");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first.value(), second.value());
}

TEST(CsrTest, RefusesAnEmptyOrOversizedDuid) {
  for (std::string duid : {"", "   ", " \t\n"}) {
    auto pem = generateDistributorCSR(testKey(), "a@b.c", duid);
    ASSERT_FALSE(pem);
    EXPECT_EQ(pem.error().message, "TV DUID boş olamaz");
  }
  // Two length bytes reach 65535. The DUID alone exceeds that; the e-mail of 65000 does so
  // together with the 294-byte key block and the 256-byte signature.
  EXPECT_FALSE(generateDistributorCSR(testKey(), "a@b.c", std::string(70000, 'D')));
  EXPECT_FALSE(generateDistributorCSR(testKey(), std::string(65000, 'e'), "DUID"));
}

}  // namespace
}  // namespace kivano
