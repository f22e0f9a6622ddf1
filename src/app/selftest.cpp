/*
 * Runs single steps of the program from the command line, without the wizard's page: reading
 * credentials, making a CSR, re-signing the package, scanning for TVs and installing on one.
 * selftest() finds the first argument in the modes() table, checks how many arguments follow, and
 * hands the whole list to that mode's function. What that function returns becomes the exit
 * status: 0 for success, 1 after an error message on standard error. Results and progress go to
 * standard output.
 */
#include "app/selftest.h"

#include <cstdio>
#include <functional>
#include <map>

#include "base/json_text.h"
#include "platform/assets.h"
#include "platform/files.h"
#include "platform/net_address.h"
#include "platform/run_to_end.h"
#include "signin/credential_parser.h"
#include "signing/csr.h"
#include "signing/wgt_resign.h"
#include "tv/installer.h"
#include "tv/scan.h"

namespace kivano {
namespace {

// Returns 1 so that a mode can report and leave in one statement, "return failWith(...)".
int failWith(const std::string& message) {
  std::fprintf(stderr, "error: %s\n", message.c_str());
  std::fflush(stderr);
  return 1;
}

// Writes by length, since a string_view need not end in a zero byte. The flush makes progress
// lines appear while an install is still running, even through a pipe.
void writeOut(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// -selftest-auth TEXT: the credentials found in a callback text, as JSON, or null.
int parseCallback(const std::vector<std::string>& args) {
  // Stays null unless credentials are found. Finding none is still an answer, so the exit status
  // is 0 either way.
  Value record;
  if (auto auth = parseAuth(args[1])) {
    record = Record{
        {{"AccessToken", auth->AccessToken}, {"UserID", auth->UserID}, {"Email", auth->Email}}};
  }
  writeOut(toJson(record) + "\n");
  return 0;
}

Result<std::string> readFile(const std::string& path) {
  return readWholeFile(pathFromUtf8(path));
}

// -selftest-csr KEY EMAIL DUID
int runCsr(const std::vector<std::string>& args) {
  auto key = loadKey(args[1]);
  if (!key) return failWith(key.error().message);
  auto csr = generateDistributorCSR(key.value(), args[2], args[3]);
  if (!csr) return failWith(csr.error().message);
  writeOut(csr.value());
  return 0;
}

// -selftest-resign KEY CERT OUT
int runResign(const std::vector<std::string>& args) {
  auto key = loadKey(args[1]);
  if (!key) return failWith(key.error().message);
  auto distributorCert = readFile(args[2]);
  if (!distributorCert) return failWith(distributorCert.error().message);
  const auto package = embeddedFile(kPackageFile);
  const auto caCert = embeddedFile(kCaCertificateFile);
  if (!package || !caCert) return failWith("the package or the CA certificate is not embedded");
  auto resigned = resignWGT(*package, *caCert, key.value(), distributorCert.value());
  if (!resigned) return failWith(resigned.error().message);
  if (auto written = writeWholeFile(pathFromUtf8(args[3]), resigned.value()); !written) {
    return failWith(written.error().message);
  }
  return 0;
}

// -selftest-scan: scans every network of this computer and prints the best address as the host
// and the TVs found (null when none).
int runScan(const std::vector<std::string>&) {
  const LocalAddresses addresses = listLocalAddresses();
  const std::string host = addresses.ranked.empty() ? std::string() : addresses.ranked.front().ip;
  std::vector<std::string> own;
  for (const LocalAddress& address : addresses.ranked) own.push_back(address.ip);
  // The scan is a coroutine; runToEnd drives it and blocks until its result is there. The
  // computer's own addresses go along as a separate list.
  const ScanResult found = runToEnd(scanSubnet(scanHosts(addresses.ranked), std::move(own)));
  // Left null when no TV is found, so the line ends in "null" rather than an empty list.
  Value tvs;
  if (!found.tvs.empty()) {
    List records;
    for (const DiscoveredTV& tv : found.tvs) records.push_back(toValue(tv));
    tvs = std::move(records);
  }
  writeOut("host " + host + " -> " + toJson(tvs) + "\n");
  return 0;
}

// -selftest-install ADDRESS PACKAGE: pushes, installs and launches the package on that TV.
int runPushInstall(const std::vector<std::string>& args) {
  auto package = readFile(args[2]);
  if (!package) return failWith(package.error().message);
  // Appended in order: g++ 12 at -O3 warns falsely (-Wstringop-overflow) about a text put in
  // front of a temporary string ("[" + std::to_string(...)).
  auto printProgress = [](const std::string& stage, int percent, const std::string& message) {
    std::string line = "[";
    line.append(std::to_string(percent)).append("%] ").append(stage).append(": ");
    line.append(message).append("\n");
    writeOut(line);
  };
  InstallRun run =
      runToEnd(pushInstallAndLaunch(args[1], std::move(package).value(), printProgress));
  // Printed before the error check, so that a failed install still shows what the TV answered.
  writeOut("---- install log ----\n" + run.output + "\n");
  if (run.error) return failWith(run.error->message);
  return 0;
}

// The mode functions index args without checking its size, so arguments must be at least the
// highest index the function uses: runCsr reads args[3] and has 3.
struct Mode {
  std::size_t arguments;  // positional arguments after the mode word
  const char* usage;
  std::function<int(const std::vector<std::string>&)> run;
};

// Built on the first call. A new mode needs only a row here.
const std::map<std::string, Mode, std::less<>>& modes() {
  static const std::map<std::string, Mode, std::less<>> table = {
      {"-selftest-auth", {1, "CALLBACK_TEXT", parseCallback}},
      {"-selftest-csr", {3, "KEY_FILE EMAIL DUID", runCsr}},
      {"-selftest-resign", {3, "KEY_FILE CERT_FILE OUTPUT_FILE", runResign}},
      {"-selftest-scan", {0, "", runScan}},
      {"-selftest-install", {2, "TV_ADDRESS PACKAGE_FILE", runPushInstall}},
  };
  return table;
}

}  // namespace

// Expects the key file to hold binary PKCS #8 (DER). A read error is passed on as it is.
Result<PrivateKey> loadKey(const std::string& path) {
  auto der = readFile(path);
  if (!der) return der.error();
  return decodePkcs8RsaKey(der.value());
}

int selftest(const std::vector<std::string>& args) {
  const std::string word = args.empty() ? std::string() : args[0];
  // The word must match exactly: main sends anything starting with "-selftest" here, so
  // "-selftest-foo" ends as unknown.
  auto mode = modes().find(word);
  if (mode == modes().end()) return failWith("unknown selftest " + word);
  // The subtraction can't wrap below zero, as an empty list has already returned with the unknown
  // word "". With "-selftest-csr KEY EMAIL", 3 - 1 = 2 is less than 3, so the usage is shown;
  // extra arguments are ignored.
  if (args.size() - 1 < mode->second.arguments) {
    return failWith("usage: " + word + " " + mode->second.usage);
  }
  return mode->second.run(args);
}

}  // namespace kivano
