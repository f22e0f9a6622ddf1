// Prints (b) the throughput of pushing a 2.4 MB file to the fake TV over loopback at block sizes
// 4,096 and 262,144, as MB/s and as a ratio to sending the same bytes over a plain loopback TCP
// connection with the same stop-and-wait pattern (a 24-byte header with each block, a 24-byte
// acknowledgement back) in the same run, target under 1.5 at 262,144; and (c) the peak resident
// memory of this process during a push above its idle figure, target under 3 x the file size.
// The fake TV runs as a separate process (kivano-fake-tv) on a free port of 127.0.0.1.
// Run: build/bench/sdb_push_bench
#include <algorithm>
#include <array>
#include <boost/asio.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

#include "platform/run_to_end.h"
#include "support/process.h"
#include "support/test_paths.h"
#include "tv/link.h"
#include "tv/push.h"
#include "tv/sync_request.h"

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kFileSize = 2400000;
constexpr int kRounds = 11;

long statusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  }
  return -1;
}

// Lets VmHWM start again from the current resident size.
void resetPeakMemory() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

unsigned short startFakeTV(kivano::test::ChildProcess& fake) {
  for (int i = 0; i < 500; ++i) {
    std::string out = fake.out();
    if (auto at = out.find("ready 127.0.0.1:"); at != std::string::npos) {
      return static_cast<unsigned short>(std::stoi(out.substr(at + 16)));
    }
    std::this_thread::sleep_for(10ms);
  }
  return 0;
}

// One push over a fresh connection: handshake, then the file through "sync:". Seconds.
double pushOnce(unsigned short port, const std::string& file, std::uint32_t block) {
  return kivano::runToEnd([&]() -> asio::awaitable<double> {
    boost::beast::tcp_stream stream(co_await asio::this_coro::executor);
    co_await stream.async_connect({asio::ip::make_address("127.0.0.1"), port}, asio::use_awaitable);
    kivano::SdbConnection connection(std::move(stream));
    connection.expires_after(60s);
    auto answer = co_await kivano::handshake(connection);
    if (!answer) co_return -1.0;
    const auto start = Clock::now();
    auto pushed =
        co_await kivano::pushFileSync(connection, 10, "/tmp/KivanoSamsung.wgt", file, block, {});
    if (!pushed) {
      std::printf("push failed: %s\n", pushed.error().message.c_str());
      co_return -1.0;
    }
    co_return std::chrono::duration<double>(Clock::now() - start).count();
  }());
}

// The same bytes in blocks of the same size, each with a 24-byte header and answered by a
// 24-byte acknowledgement, over plain blocking loopback TCP. Seconds.
double plainStopAndWait(const std::string& bytes, std::size_t block) {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  std::thread peer([&] {
    asio::ip::tcp::socket socket(io);
    acceptor.accept(socket);
    socket.set_option(asio::ip::tcp::no_delay(true));
    std::array<char, 24> header{}, ack{};
    std::string payload;
    for (;;) {
      boost::system::error_code ec;
      asio::read(socket, asio::buffer(header), ec);
      if (ec) return;
      std::uint32_t n = 0;
      std::memcpy(&n, header.data() + 12, 4);
      payload.resize(n);
      asio::read(socket, asio::buffer(payload), ec);
      asio::write(socket, asio::buffer(ack), ec);
      if (ec) return;
    }
  });
  asio::ip::tcp::socket client(io);
  client.connect(acceptor.local_endpoint());
  client.set_option(asio::ip::tcp::no_delay(true));
  const auto start = Clock::now();
  std::array<char, 24> ack{};
  for (std::size_t sent = 0; sent < bytes.size();) {
    std::string_view piece = std::string_view(bytes).substr(sent, block);
    std::string packet = kivano::encodePacket(kivano::kWRTE, 10, 1000, piece);
    asio::write(client, asio::buffer(packet));
    asio::read(client, asio::buffer(ack));
    sent += piece.size();
  }
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  client.close();
  peer.join();
  return took;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  std::string file(kFileSize, '\0');
  std::mt19937 random(7);
  for (char& c : file) c = static_cast<char>(random());
  const std::string request = kivano::buildSyncRequest("/tmp/KivanoSamsung.wgt", file, 0);

  kivano::test::ChildProcess fake(kivano::test::fakeTVPath(),
                                  {"--address", "127.0.0.1", "--port", "0"});
  const unsigned short port = startFakeTV(fake);
  if (port == 0) {
    std::printf("the fake TV did not start: %s\n", fake.err().c_str());
    return 1;
  }

  // (c) first, before anything else has grown the heap.
  pushOnce(port, std::string(4096, 'w'), 4096);  // warm up the connection code
  const long idle = statusKilobytes("VmRSS:");
  resetPeakMemory();
  pushOnce(port, file, 262144);
  const long peak = statusKilobytes("VmHWM:");
  const double fileKb = kFileSize / 1024.0;
  std::printf(
      "(c) resident memory: idle %ld kB (file held), peak during push %ld kB, +%ld kB = "
      "%.2f x the file size (target < 3)\n",
      idle, peak, peak - idle, (peak - idle) / fileKb);

  // (b) push against plain stop-and-wait, alternating, median of the rounds.
  for (std::uint32_t block : {4096u, 262144u}) {
    std::vector<double> pushes, plains;
    for (int round = 0; round < kRounds; ++round) {
      pushes.push_back(pushOnce(port, file, block));
      plains.push_back(plainStopAndWait(request, block));
    }
    const double push = median(pushes), plain = median(plains);
    std::printf(
        "(b) block %6u: push %.1f MB/s (%.1f ms), plain TCP %.1f MB/s (%.1f ms), ratio "
        "%.2f%s\n",
        block, kFileSize / push / 1e6, push * 1e3, kFileSize / plain / 1e6, plain * 1e3,
        push / plain, block == 262144 ? " (target < 1.5)" : "");
  }
  fake.kill();
  return 0;
}
