// A network namespace that a test creates for itself and removes afterwards, so that scans and
// dials that must not touch the machine's own network have a network of their own: addresses,
// links and routes set up inside it with "ip", and no way out.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kivano::test {

class NetworkNamespace {
 public:
  // Creates the namespace with its loopback up; check valid() (false without the right to).
  NetworkNamespace();
  ~NetworkNamespace();
  NetworkNamespace(const NetworkNamespace&) = delete;
  NetworkNamespace& operator=(const NetworkNamespace&) = delete;

  bool valid() const { return valid_; }
  const std::string& name() const { return name_; }

  // Runs a shell command inside the namespace; true when it exits with 0.
  bool run(const std::string& command) const;

  // A program and arguments that run `command` inside the namespace ("ip netns exec NAME ...").
  std::pair<std::filesystem::path, std::vector<std::string>> execInside(
      const std::filesystem::path& program, const std::vector<std::string>& args) const;

  // While alive, sockets that the calling thread opens (and threads it starts) belong to the
  // namespace.
  class Entered {
   public:
    explicit Entered(const NetworkNamespace& space);
    ~Entered();
    Entered(const Entered&) = delete;
    Entered& operator=(const Entered&) = delete;
    bool ok() const { return ok_; }

   private:
    int home_ = -1;
    bool ok_ = false;
  };

 private:
  std::string name_;
  bool valid_ = false;
};

// A namespace holding a veth pair: `link` with `hostCidr` (e.g. "10.213.7.1/24") and a peer
// without addresses, both up and with no default route. Dials to other addresses of the /24
// wait for neighbours that never answer. Call again with other names for more such networks.
bool addSilentSubnet(const NetworkNamespace& space, const std::string& hostCidr,
                     const std::string& link = "kv0", const std::string& peer = "kv1");

}  // namespace kivano::test
