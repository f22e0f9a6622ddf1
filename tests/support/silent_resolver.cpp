#include "support/silent_resolver.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "support/network_namespace.h"

namespace kivano::test {
namespace {

namespace fs = std::filesystem;

// The server is on a dummy link's network: the link drops everything sent to it without a word
// (no ARP, no ICMP), so queries go out and are never answered.
constexpr const char* kResolvConf = "nameserver 10.213.53.53\noptions timeout:30 attempts:5\n";

bool writeFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

bool bindOver(const fs::path& ours, const char* system) {
  return ::mount(ours.c_str(), system, nullptr, MS_BIND, nullptr) == 0;
}

}  // namespace

std::string withSilentResolver(const std::function<void()>& body) {
  NetworkNamespace space;
  if (!space.valid()) return "cannot create a network namespace (needs root)";
  if (!space.run("ip link add kvdns type dummy && ip addr add 10.213.53.1/24 dev kvdns && "
                 "ip link set kvdns up")) {
    return "cannot add a dummy link in the namespace";
  }
  const fs::path directory =
      fs::temp_directory_path() / ("kivano-silent-resolver-" + std::to_string(::getpid()));
  fs::create_directories(directory);
  const fs::path resolvConf = directory / "resolv.conf";
  const fs::path nsswitchConf = directory / "nsswitch.conf";
  if (!writeFile(resolvConf, kResolvConf) || !writeFile(nsswitchConf, "hosts: files dns\n")) {
    fs::remove_all(directory);
    return "cannot write the resolver's files";
  }

  std::string failure;
  std::thread isolated([&] {
    // A mount namespace of this thread's own, whose mounts do not reach the machine's.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      failure = "cannot make a mount namespace";
      return;
    }
    if (!bindOver(resolvConf, "/etc/resolv.conf") ||
        !bindOver(nsswitchConf, "/etc/nsswitch.conf")) {
      failure = "cannot bind-mount the resolver's files";
      return;
    }
    NetworkNamespace::Entered inside(space);
    if (!inside.ok()) {
      failure = "cannot enter the network namespace";
      return;
    }
    body();
  });
  isolated.join();
  fs::remove_all(directory);
  return failure;
}

}  // namespace kivano::test
