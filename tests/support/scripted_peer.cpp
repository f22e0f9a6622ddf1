/*
 * Plays one side of a TCP conversation on a thread that the constructor starts. The thread accepts
 * a single client, writes the reply, reads until end of stream or an error, and hands the bytes
 * over through a promise that received() waits on. A separate function builds well-formed packets
 * that can serve as the reply.
 */
#include "support/scripted_peer.h"

#include <sys/socket.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <cstdint>
#include <string_view>

namespace kivano::test {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

struct ScriptedPeer::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
};

// The acceptor is bound and listening before the thread starts, so a client may connect as soon as
// the constructor returns. The port is read from impl_, which must stay declared before port_.
ScriptedPeer::ScriptedPeer(std::string reply, bool closeAfterReply)
    : impl_(std::make_unique<Impl>()), port_(impl_->acceptor.local_endpoint().port()) {
  std::promise<std::string> done;
  received_ = done.get_future();
  thread_ = std::thread(
      [this, reply = std::move(reply), closeAfterReply, done = std::move(done)]() mutable {
        boost::system::error_code ec;
        tcp::socket socket(impl_->io);
        impl_->acceptor.accept(socket, ec);
        std::string got;
        if (!ec) {
          asio::write(socket, asio::buffer(reply), ec);
          if (closeAfterReply) socket.shutdown(tcp::socket::shutdown_send, ec);
          char chunk[4096];
          for (;;) {
            std::size_t n = socket.read_some(asio::buffer(chunk), ec);
            got.append(chunk, n);
            if (ec) break;
          }
        }
        // Also reached when accept fails, so received() then gives an empty text instead of
        // blocking.
        done.set_value(std::move(got));
      });
}

ScriptedPeer::~ScriptedPeer() {
  // Wakes a peer still waiting for its client (closing alone does not interrupt accept).
  ::shutdown(impl_->acceptor.native_handle(), SHUT_RDWR);
  thread_.join();
}

std::string ScriptedPeer::received() {
  // get() uses up the future, so this can be called only once per peer.
  return received_.get();
}

std::string tvPacket(const char (&cmd)[5], std::uint32_t arg0, std::uint32_t arg1,
                     std::string_view payload) {
  auto word = [](std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  std::string out(cmd, 4);
  std::uint32_t command = 0;
  // Reads the four letters as a little-endian number: "ABCD" becomes 0x44434241, and its
  // complement 0xBBBCBDBE goes out as BE BD BC BB.
  for (int i = 3; i >= 0; --i) command = command << 8 | static_cast<unsigned char>(cmd[i]);
  word(out, arg0);
  word(out, arg1);
  word(out, static_cast<std::uint32_t>(payload.size()));
  std::uint32_t sum = 0;
  for (char c : payload) sum += static_cast<unsigned char>(c);
  word(out, sum);
  word(out, ~command);
  out.append(payload);
  return out;
}

}  // namespace kivano::test
