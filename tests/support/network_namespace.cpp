/*
 * Drives the "ip" tool through the shell to create, fill and delete a named network namespace.
 * Work gets inside in three ways: a shell command, a command line for another process to start, or
 * a guard that moves the calling thread. Failures are reported as false, with the tools' output
 * discarded.
 */
#include "support/network_namespace.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace kivano::test {
namespace {

bool shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

NetworkNamespace::NetworkNamespace() {
  static std::atomic<int> counter = 0;
  // The process id separates parallel test programs, the counter the namespaces within one.
  name_ = "kivano-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  valid_ = shell("ip netns add " + name_) && run("ip link set lo up");
}

NetworkNamespace::~NetworkNamespace() {
  shell("ip netns del " + name_);
}

// Quoting hands the whole command to the inner shell. Without it, the outer shell would run
// whatever follows an && outside the namespace.
bool NetworkNamespace::run(const std::string& command) const {
  return shell("ip netns exec " + name_ + " sh -c " + quoted(command));
}

NetworkNamespace::Entered::Entered(const NetworkNamespace& space) {
  home_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  int target = ::open(("/run/netns/" + space.name()).c_str(), O_RDONLY | O_CLOEXEC);
  // setns moves only the calling thread, so the guard must be destroyed on the thread that made
  // it. If a step fails, the thread stays where it was.
  ok_ = home_ >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
  if (target >= 0) ::close(target);
}

NetworkNamespace::Entered::~Entered() {
  if (home_ < 0) return;
  if (ok_) ::setns(home_, CLONE_NEWNET);
  ::close(home_);
}

std::pair<std::filesystem::path, std::vector<std::string>> NetworkNamespace::execInside(
    const std::filesystem::path& program, const std::vector<std::string>& args) const {
  std::filesystem::path ip = "/usr/sbin/ip";
  for (const char* candidate : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
    if (std::filesystem::exists(candidate)) {
      ip = candidate;
      break;
    }
  }
  std::vector<std::string> all = {"netns", "exec", name_, program.string()};
  all.insert(all.end(), args.begin(), args.end());
  return {ip, all};
}

bool addSilentSubnet(const NetworkNamespace& space, const std::string& hostCidr,
                     const std::string& link, const std::string& peer) {
  return space.run("ip link add " + link + " type veth peer name " + peer + " && ip addr add " +
                   hostCidr + " dev " + link + " && ip link set " + link + " up && ip link set " +
                   peer + " up");
}

}  // namespace kivano::test
