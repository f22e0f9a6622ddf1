// A bare TCP peer on 127.0.0.1 (a free port) that writes fixed bytes as soon as one client
// connects and records every byte the client sends until it closes. For tests of the packet
// layer that need exact bytes on the wire rather than a TV that plays along.
#pragma once

#include <future>
#include <memory>
#include <string>
#include <thread>

namespace kivano::test {

class ScriptedPeer {
 public:
  // `closeAfterReply`: end the connection once the reply is out instead of waiting for the client.
  explicit ScriptedPeer(std::string reply, bool closeAfterReply = false);
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  unsigned short port() const { return port_; }
  // Everything the client sent; waits until the client has closed the connection.
  std::string received();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  unsigned short port_ = 0;
  std::future<std::string> received_;
  std::thread thread_;
};

// A packet as the TV would send it, with correct checksum and magic.
std::string tvPacket(const char (&cmd)[5], std::uint32_t arg0, std::uint32_t arg1,
                     std::string_view payload);

}  // namespace kivano::test
