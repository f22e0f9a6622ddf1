// Fuzzes the SDB packet decoder and the stream reader with a scripted TV: a loopback TCP peer
// inside this process writes the fuzz bytes as everything the TV ever says, then ends its side.
// The first byte picks what the system does on the connection:
//   0: handshake, then the DUID service, then waiting for a stream's OKAY (identification);
//   1: a file push with its verdict;
//   2: handshake, then a service whose output feeds the installer-output readers.
// Every operation must end (the peer's end of stream ends it) with a value or an error, at once:
// the connection never reads again after its end, so an input never waits for the deadline.
#include <array>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "tv/link.h"
#include "tv/packet.h"
#include "tv/push.h"
#include "tv/text.h"

using namespace kivano;
namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// The peer writes its whole script before the system reads; loopback buffers hold this much.
constexpr std::size_t kScriptLimit = 32 * 1024;

struct Loopback {
  asio::io_context io;
  tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
};

Loopback& loopback() {
  static Loopback* instance = new Loopback;
  return *instance;
}

// Closes with a reset so that fuzzing at thousands of connections a second leaves no TIME_WAIT
// behind to use up the ephemeral ports (the connection is reset for both of its ends).
void closeAtOnce(tcp::socket& socket) {
  boost::system::error_code ignored;
  socket.set_option(asio::socket_base::linger(true, 0), ignored);
  socket.close(ignored);
}

asio::awaitable<void> identify(SdbConnection& tv) {
  auto answer = co_await handshake(tv);
  if (!answer) co_return;
  (void)cleanBanner(answer->payload);
  ServiceOutput duid = co_await runService(tv, 1, "shell:0 getduid");
  // An identification whose DUID stream failed ends there, as the program's does.
  if (duid.error) co_return;
  (void)sanitizeDUID(duid.output);
  (void)co_await waitForOkay(tv, 2);
}

asio::awaitable<void> push(SdbConnection& tv) {
  int lastPercent = 0;
  auto pushed =
      co_await pushFileSync(tv, 3, "/home/owner/share/tmp/sdk_tools/tmp/x.wgt", "package bytes",
                            4096, [&](const std::string&, int percent, const std::string&) {
                              if (percent < lastPercent || percent > 72) std::abort();
                              lastPercent = percent;
                            });
  (void)pushed;
}

asio::awaitable<void> install(SdbConnection& tv) {
  auto answer = co_await handshake(tv);
  if (!answer) co_return;
  ServiceOutput output =
      co_await runService(tv, 4, "shell:0 vd_appinstall x y", [](const std::string& soFar) {
        (void)lastInstallerPercent(soFar);
        (void)isInstallOK(soFar);
      });
  (void)output;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int mode = data[0] % 3;
  const std::string_view script(reinterpret_cast<const char*>(data + 1),
                                std::min(size - 1, kScriptLimit));

  // The header decoder on its own, on the first 24 bytes.
  if (script.size() >= kHeaderSize) {
    std::array<unsigned char, kHeaderSize> header;
    std::memcpy(header.data(), script.data(), kHeaderSize);
    (void)decodeHeader(header);
  }

  Loopback& lo = loopback();
  tcp::socket client(lo.io), peer(lo.io);
  boost::system::error_code ec;
  client.connect(lo.acceptor.local_endpoint(), ec);
  if (ec) std::abort();
  lo.acceptor.accept(peer, ec);
  if (ec) std::abort();
  asio::write(peer, asio::buffer(script), ec);
  peer.shutdown(tcp::socket::shutdown_send, ec);

  // The stream's deadline timer may stay armed after the last operation, so the context runs
  // only until the system's side is done, then the leftovers are cleared.
  bool finished = false;
  {
    SdbConnection tv(boost::beast::tcp_stream(std::move(client)));
    tv.expires_after(std::chrono::seconds(10));
    asio::co_spawn(
        lo.io,
        [&]() -> asio::awaitable<void> {
          if (mode == 0) co_await identify(tv);
          if (mode == 1) co_await push(tv);
          if (mode == 2) co_await install(tv);
          finished = true;
        },
        asio::detached);
    while (!finished && lo.io.run_one() > 0) {
    }
    // The peer said everything at once: a deadline reached means a read after the end.
    if (tv.ended() && tv.ended()->cause == ErrorCause::timedOut) std::abort();
    // The peer's reset ends the connection on both sides before ours closes: neither waits.
    closeAtOnce(peer);
  }
  lo.io.restart();
  lo.io.poll();
  lo.io.restart();
  if (!finished) std::abort();
  return 0;
}
