// "-selftest-csr" and "-selftest-resign" run as the built executable, judged by openssl, unzip,
// zipinfo and xmlsec1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/test_ca.h"
#include "support/test_paths.h"

namespace kivano {
namespace {

namespace fs = std::filesystem;

// What one shell command left behind. The tests work through files in a directory of their own:
// the executable writes there, and openssl, unzip, zipinfo and xmlsec1 are then run on the results
// through the same shell helper.
struct Outcome {
  int exitCode;
  std::string out;
  std::string err;
};

// A file that cannot be opened reads as an empty string, with no error raised.
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is a temporary that closes at the end of the statement, so the bytes are on disk
// before the next command runs.
void writeAll(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Nothing is special to the shell inside single quotes except the quote itself, so each one closes
// the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class SelftestSignerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time out of each other's
    // directories.
    dir_ = fs::temp_directory_path() /
           ("kivano-selftest-signer-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier process with the same id may have left, since the tests also check
    // that files are absent.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs a shell command in the test directory.
  Outcome shell(const std::string& command) {
    // The parentheses make the redirections cover the whole command, including lists and pipes.
    // Every call starts a new shell, so the cd is repeated, and run.out and run.err hold only the
    // latest command's output. A command with its own 2>&1 puts its errors in out.
    const int status = std::system(("cd " + quoted(dir_.string()) + " && (" + command + ") >" +
                                    quoted((dir_ / "run.out").string()) + " 2>" +
                                    quoted((dir_ / "run.err").string()))
                                       .c_str());
    // std::system returns a wait status, not an exit code. -1 stands for a shell that did not exit
    // normally.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readAll(dir_ / "run.out"),
            readAll(dir_ / "run.err")};
  }

  // Each argument is quoted on its own, so one with spaces, such as " DUID-42 ", arrives whole and
  // unchanged.
  Outcome selftest(const std::vector<std::string>& args) {
    std::string command = quoted(test::executablePath().string());
    for (const std::string& arg : args) command += " " + quoted(arg);
    return shell(command);
  }

  // Key files made by the openssl command line, as a user would make them.
  void makeKeys() {
    // rsa.pem and rsa.der hold the same key, so they differ for the signer only in encoding;
    // ec.der has the right encoding and the wrong kind of key.
    ASSERT_EQ(shell("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa.pem && "
                    "openssl pkcs8 -topk8 -nocrypt -in rsa.pem -outform DER -out rsa.der && "
                    "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 | "
                    "openssl pkcs8 -topk8 -nocrypt -outform DER -out ec.der")
                  .exitCode,
              0);
  }

  fs::path dir_;
};

TEST_F(SelftestSignerTest, CsrIsReadByOpenssl) {
  makeKeys();
  // The spaces around the address and the DUID must be gone from the request; the checks below
  // expect both values without them.
  const Outcome run = selftest({"-selftest-csr", "rsa.der", " user@example.com ", " DUID-42 "});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out.starts_with("-----BEGIN CERTIFICATE REQUEST-----\n"));
  writeAll(dir_ / "request.pem", run.out);

  // 2>&1 lets the check find the verdict on whichever stream openssl prints it.
  const Outcome parsed = shell("openssl req -in request.pem -verify -noout -text 2>&1");
  EXPECT_NE(parsed.out.find("verify OK"), std::string::npos) << parsed.out;
  EXPECT_NE(parsed.out.find("Subject: CN = TizenSDK, OU = , O = , L = , ST = , C = , "
                            "emailAddress = user@example.com\n"),
            std::string::npos)
      << parsed.out;
  EXPECT_NE(parsed.out.find("URI:URN:tizen:packageid=, URI:URN:tizen:deviceid=DUID-42\n"),
            std::string::npos);
  EXPECT_NE(parsed.out.find("Signature Algorithm: sha512WithRSAEncryption"), std::string::npos);

  // Trimmed arguments must give the same request byte for byte. That can hold because this RSA
  // signature scheme uses no random input.
  EXPECT_EQ(selftest({"-selftest-csr", "rsa.der", "user@example.com", "DUID-42"}).out, run.out);
}

TEST_F(SelftestSignerTest, KeyFilesOtherThanRsaPkcs8DerAreRefused) {
  makeKeys();
  writeAll(dir_ / "cert.pem", "-----BEGIN CERTIFICATE-----\nQUJD\n-----END CERTIFICATE-----\n");
  const struct {
    std::string key;
    // The decoder's text is not fixed here; for such a case the test asks only for one "error: "
    // line that does not blame the kind of key.
    std::string error;  // empty: the decoder's own message
  } cases[] = {{"rsa.pem", ""}, {"ec.der", "not an RSA key"}};
  for (const auto& c : cases) {
    const Outcome csr = selftest({"-selftest-csr", c.key, "a@b.c", "DUID"});
    const Outcome resign = selftest({"-selftest-resign", c.key, "cert.pem", "out.wgt"});
    for (const Outcome& run : {csr, resign}) {
      EXPECT_EQ(run.exitCode, 1) << c.key;
      EXPECT_EQ(run.out, "");
      if (c.error.empty()) {
        EXPECT_TRUE(run.err.starts_with("error: ")) << run.err;
        EXPECT_EQ(run.err.find("not an RSA key"), std::string::npos);
        // The first newline is also the last character, so the message is a single line.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1);
      } else {
        EXPECT_EQ(run.err, "error: " + c.error + "\n");
      }
    }
    EXPECT_FALSE(fs::exists(dir_ / "out.wgt")) << c.key;
  }
}

TEST_F(SelftestSignerTest, ResignFailuresLeaveNoOutputFile) {
  makeKeys();
  writeAll(dir_ / "cert.pem", "-----BEGIN CERTIFICATE-----\nQUJD\n-----END CERTIFICATE-----\n");
  // In turn: no certificate file, no key file, no directory for the output, and no output
  // argument.
  const std::vector<std::vector<std::string>> cases = {
      {"-selftest-resign", "rsa.der", "missing.pem", "out.wgt"},
      {"-selftest-resign", "missing.der", "cert.pem", "out.wgt"},
      {"-selftest-resign", "rsa.der", "cert.pem", "no-such-dir/out.wgt"},
      {"-selftest-resign", "rsa.der", "cert.pem"},
  };
  for (const auto& args : cases) {
    const Outcome run = selftest(args);
    EXPECT_EQ(run.exitCode, 1) << args.back();
    EXPECT_TRUE(run.err.starts_with("error: ")) << run.err;
    EXPECT_FALSE(fs::exists(dir_ / "out.wgt"));
    // The missing output directory must not be created either.
    EXPECT_FALSE(fs::exists(dir_ / "no-such-dir"));
  }
}

// The whole road: request from the key, a certificate issued by the stand-in CA for it, the
// embedded demo package re-signed, and the result judged by the standard tools.
TEST_F(SelftestSignerTest, ResignedPackageVerifiesWithTheNewCertificate) {
  makeKeys();
  const Outcome csr = selftest({"-selftest-csr", "rsa.der", "user@example.com", "DUID-42"});
  ASSERT_EQ(csr.exitCode, 0) << csr.err;
  const fs::path keys = test::sourceDir() / "tools" / "demo-keys";
  const test::TestCa standIn(readAll(keys / "standin-ca.crt"), readAll(keys / "standin-ca.key"));
  // The certificate carries the public key from the request, so it belongs to rsa.der, which signs
  // the package below.
  const std::string certificate = standIn.issueFromRequest(csr.out);
  ASSERT_FALSE(certificate.empty());
  writeAll(dir_ / "distributor.pem", certificate);

  const Outcome run = selftest({"-selftest-resign", "rsa.der", "distributor.pem", "out.wgt"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  struct stat info {};
  ASSERT_EQ(::stat((dir_ / "out.wgt").c_str(), &info), 0);
  // st_mode also holds the file type, and the mask leaves the permission bits: 0100644 & 0777 is
  // 0644.
  EXPECT_EQ(info.st_mode & 0777, 0644u);

  const Outcome tested = shell("unzip -t out.wgt");
  EXPECT_EQ(tested.exitCode, 0) << tested.out;
  EXPECT_NE(tested.out.find("No errors detected"), std::string::npos);

  const Outcome listed = shell("zipinfo -v out.wgt");
  ASSERT_EQ(listed.exitCode, 0);
  // Counts a line of the zipinfo listing. The package has 7 entries, so a count of 7 means that
  // each entry has that property. The needles include zipinfo's column spacing and must match it
  // exactly.
  auto count = [&](std::string_view needle) {
    std::size_t n = 0;
    for (auto at = listed.out.find(needle); at != std::string::npos;
         at = listed.out.find(needle, at + 1)) {
      ++n;
    }
    return n;
  };
  EXPECT_EQ(count("central directory contains 7 entries"), 1u);
  EXPECT_EQ(count("operating system of origin:      MS-DOS"), 7u);
  EXPECT_EQ(count("version of encoding software:                   2.0"), 7u);
  EXPECT_EQ(count("minimum software version required to extract:   2.0"), 7u);
  EXPECT_EQ(count("compression method:                             deflated"), 7u);
  EXPECT_EQ(count("extended local header:                          yes"), 7u);
  // The date and time fields are zero: DOS years count from 1980, and month and day are 0.
  EXPECT_EQ(count("(DOS date/time):          1980 000 0 00:00:00"), 7u);
  EXPECT_EQ(count("length of extra field:                          0 bytes"), 7u);
  EXPECT_EQ(count("There is no zipfile comment."), 1u);

  // Every entry but the distributor signature is unchanged.
  ASSERT_EQ(shell("mkdir new old && cd new && unzip -q ../out.wgt && cd ../old && unzip -q " +
                  quoted((test::sourceDir() / "assets" / "KivanoSamsung.wgt").string()))
                .exitCode,
            0);
  const Outcome compared = shell("diff -r old new");
  // diff exits with 1 as soon as one file differs, which is expected here, so its output is
  // checked and not its exit code. The first difference must be signature1.xml.
  EXPECT_TRUE(compared.out.starts_with("diff -r old/signature1.xml new/signature1.xml\n"));
  // The first "diff " opens the output with no newline before it, so a match here would be a
  // second changed file.
  EXPECT_EQ(compared.out.find("\ndiff "), std::string::npos) << compared.out;
  EXPECT_EQ(compared.out.find("Only in"), std::string::npos);
  for (const char* name : {"author-signature.xml", "config.xml", "index.html", "js/main.js"}) {
    EXPECT_EQ(readAll(dir_ / "new" / name), readAll(dir_ / "old" / name)) << name;
  }

  // The new signature: every reference checks out, under the new key, with the chain to the root.
  const std::string verify = "cd new && xmlsec1 --verify --enabled-reference-uris same-doc,remote ";
  const Outcome verified =
      shell(verify + "--trusted-pem " + quoted((keys / "standin-root.crt").string()) +
            " signature1.xml 2>&1");
  EXPECT_EQ(verified.exitCode, 0) << verified.out;
  EXPECT_NE(verified.out.find("SignedInfo References (ok/all): 7/7"), std::string::npos);
  // Here the key comes straight from the issued certificate, which ties the signature to that
  // certificate without relying on the chain.
  const Outcome withKey =
      shell(verify + "--pubkey-cert-pem ../distributor.pem signature1.xml 2>&1");
  EXPECT_EQ(withKey.exitCode, 0) << withKey.out;
  // Under any other key the new signature fails: the check above is not vacuous.
  ASSERT_EQ(shell("openssl req -new -x509 -newkey rsa:2048 -nodes -keyout other.key -subj /CN=x "
                  "-out other.pem")
                .exitCode,
            0);
  EXPECT_NE(shell(verify + "--pubkey-cert-pem ../other.pem signature1.xml").exitCode, 0);
}

}  // namespace
}  // namespace kivano
