#include "support/silent_resolver.h"

#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "support/network_namespace.h"

namespace kivano::test {
namespace {

namespace fs = std::filesystem;

// The server is a socket of the test's own on the namespace's loopback that takes every query and
// answers none: no answer and, since the port is open, no ICMP "unreachable" either.
constexpr const char* kResolvConf = "nameserver 127.0.0.53\noptions timeout:30 attempts:5\n";

// The silent server's socket, bound inside the namespace; -1 when it cannot be.
int silentServer() {
  const int server = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(53);
  at.sin_addr.s_addr = htonl(0x7f000035);  // 127.0.0.53
  if (server >= 0 && ::bind(server, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0) {
    return server;
  }
  if (server >= 0) ::close(server);
  return -1;
}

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
    const int server = inside.ok() ? silentServer() : -1;
    if (server < 0) {
      failure = "cannot listen for queries in the network namespace";
      return;
    }
    body();
    ::close(server);
  });
  isolated.join();
  fs::remove_all(directory);
  return failure;
}

}  // namespace kivano::test
