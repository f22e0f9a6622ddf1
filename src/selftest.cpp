#include "selftest.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "json_text.h"
#include "net_address.h"
#include "sdb.h"

namespace kivano {
namespace {

int failWith(const std::string& message) {
  std::fprintf(stderr, "error: %s\n", message.c_str());
  std::fflush(stderr);
  return 1;
}

void writeOut(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Runs one stage on an I/O context of its own until all of its work, including any tasks it
// left running, has ended.
template <class T>
T runToEnd(boost::asio::awaitable<T> stage) {
  boost::asio::io_context io;
  auto result = boost::asio::co_spawn(io, std::move(stage), boost::asio::use_future);
  io.run();
  return result.get();
}

Result<std::string> readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{"open " + path + ": " + std::strerror(errno)};
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return Error{"read " + path + ": " + std::strerror(errno)};
  return std::move(bytes).str();
}

// -selftest-scan: scans the host's own /24 and prints what it found (null when nothing).
int scanNetwork(const std::vector<std::string>&) {
  const std::string host = localIPv4();
  auto found = runToEnd(scanSubnet(host));
  Value tvs;
  if (found) {
    List records;
    for (const DiscoveredTV& tv : *found) records.push_back(toValue(tv));
    tvs = std::move(records);
  }
  writeOut("host " + host + " -> " + toJson(tvs) + "\n");
  return 0;
}

// -selftest-install ADDRESS PACKAGE: pushes, installs and launches the package on that TV.
int installPackage(const std::vector<std::string>& args) {
  auto package = readFileBytes(args[2]);
  if (!package) return failWith(package.error().message);
  auto printProgress = [](const std::string& stage, int percent, const std::string& message) {
    writeOut("[" + std::to_string(percent) + "%] " + stage + ": " + message + "\n");
  };
  InstallRun run =
      runToEnd(pushInstallAndLaunch(args[1], std::move(package).value(), printProgress));
  writeOut("---- install log ----\n" + run.output + "\n");
  if (run.error) return failWith(run.error->message);
  return 0;
}

struct Mode {
  std::size_t arguments;  // positional arguments after the mode word
  const char* usage;
  std::function<int(const std::vector<std::string>&)> run;
};

const std::map<std::string, Mode, std::less<>>& modes() {
  static const std::map<std::string, Mode, std::less<>> table = {
      // Each stage's mode is registered here as it is built.
      {"-selftest-scan", {0, "", scanNetwork}},
      {"-selftest-install", {2, "TV_ADDRESS PACKAGE_FILE", installPackage}},
  };
  return table;
}

}  // namespace

int selftest(const std::vector<std::string>& args) {
  const std::string word = args.empty() ? std::string() : args[0];
  auto mode = modes().find(word);
  if (mode == modes().end()) return failWith("unknown selftest " + word);
  if (args.size() - 1 < mode->second.arguments) {
    return failWith("usage: " + word + " " + mode->second.usage);
  }
  return mode->second.run(args);
}

}  // namespace kivano
