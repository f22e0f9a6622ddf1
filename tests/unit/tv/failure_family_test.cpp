/*
 * Tests how installer output and connection errors are sorted into failure families, each with an
 * explanation. For installer output, known reason texts count before the code in install
 * failed[...], and what fits neither is generic; for connections, the error cause alone picks the
 * family. Explanations are also checked for being present, for differing between installer
 * families and for naming the address passed in.
 */
#include "tv/failure_family.h"

#include <gtest/gtest.h>

#include <set>

namespace kivano {
namespace {

using namespace std::string_literals;

TEST(FailureFamily, InstallerOutputs) {
  // Several rows share code 118, so the reason text must win over the code: "Out of storage" with
  // 118 gives storage_full, while a bare 118 gives certificate. The code is compared whole, as
  // 1180 and 11 stay generic, and the word certificate alone decides nothing. The s suffix keeps
  // the two zero bytes at the end of one output.
  struct Case {
    std::string output, family;
  } cases[] = {
      // What TVs print, one row per family.
      {"spend time for pkgcmd is [1520]ms\ninstall failed[118, -12], reason: Check certificate "
       "error : :Invalid certificate chain with certificate in signature.:<-3>\n",
       "certificate_chain"},
      {"install failed[118, -12], reason: Check certificate error : :Certificate in signature is "
       "not valid yet.:<-3>",
       "clock_behind"},
      {"start process (install)\ninstall failed[118, -12], reason: Author certificate not match :"
       "\nspend time for pkgcmd is [934]ms\n",
       "author_mismatch"},
      {"install failed[118, -11], reason: Out of storage\0\0"s, "storage_full"},
      {"install failed[118, -22], reason: Signature invalid device unique id\n", "certificate"},
      {"install failed[118]", "certificate"},
      {"installing[42]\nprocessing result : Failed [1]\n", "generic"},
      // Outputs that must not match a family.
      {"", "generic"},
      {"install failed[1180, -12]", "generic"},
      {"install failed[11, -12]", "generic"},
      {"key[install_percent] val[100]\nend[ok]\n", "generic"},
      {"copying author-signature.xml\ninstall failed[3, -1]", "generic"},
      {"certificate is valid\ninstall failed[12]", "generic"},
      {"not valid\ninstall failed[13]", "generic"},
  };
  for (const auto& c : cases) {
    const auto explained = explainInstallerOutput(c.output);
    EXPECT_EQ(explained.family, c.family) << c.output;
    EXPECT_FALSE(explained.explanation.empty()) << c.output;
  }
}

TEST(FailureFamily, ExplanationsDifferByFamily) {
  const std::string outputs[] = {"Invalid certificate chain",    "not valid yet",
                                 "Author certificate not match", "Out of storage",
                                 "install failed[118, -1]",      "x"};
  // A set drops equal texts, so its size reaches the six outputs only if no two of them share an
  // explanation.
  std::set<std::string> seen;
  for (const auto& output : outputs) seen.insert(explainInstallerOutput(output).explanation);
  EXPECT_EQ(seen.size(), std::size(outputs));
  EXPECT_EQ(explainInstallValidation().family, "validation");
}

TEST(FailureFamily, ConnectFailuresByCause) {
  // A connection that was closed, timed out or gave no handshake falls into the same family.
  struct Case {
    ErrorCause cause;
    std::string family;
  } cases[] = {
      {ErrorCause::refused, "connect_refused"},       {ErrorCause::noAnswer, "connect_timeout"},
      {ErrorCause::closed, "connect_handshake"},      {ErrorCause::timedOut, "connect_handshake"},
      {ErrorCause::noHandshake, "connect_handshake"}, {ErrorCause::unknown, "connect_other"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(explainConnectFailure(c.cause, "192.168.1.10").family, c.family)
        << static_cast<int>(c.cause);
  }
  // The handshake family names this computer's address, the one to enter on the TV.
  EXPECT_NE(
      explainConnectFailure(ErrorCause::closed, "192.168.1.10").explanation.find("192.168.1.10"),
      std::string::npos);
  // An empty address must leave no empty parentheses in the text.
  EXPECT_EQ(explainConnectFailure(ErrorCause::closed, "").explanation.find("()"),
            std::string::npos);
}

}  // namespace
}  // namespace kivano
