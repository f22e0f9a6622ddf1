// Prints: the median time to serve "/" over loopback, the idle wizard's resident memory, and the
// time to publish 10,000 events to 50 open streams of which 49 never read.
// Needs port 47940 free. Run: build/bench/wizard_bench
#include <algorithm>
#include <boost/asio.hpp>
#include <cstdio>
#include <fstream>
#include <thread>

#include "run/app.h"
#include "support/http_client.h"
#include "support/process.h"
#include "support/test_paths.h"
#include "wizard/server.h"

namespace asio = boost::asio;
using namespace std::chrono_literals;
using kivano::test::ChildProcess;

namespace {

// Gives -1 when the status file can't be opened or has no VmRSS line. std::stol skips the padding
// and stops at the unit, so "VmRSS:     9216 kB" gives 9216, printed as 9.0 MB.
long residentKilobytes(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

void pageAndMemory() {
  kivano::test::FakeBrowser browser;
  kivano::test::TempDir tmp;
  ChildProcess wizard(kivano::test::executablePath(), {},
                      {{"PATH", browser.pathVariable()}, {"TMPDIR", tmp.path().string()}});
  while (kivano::test::httpGet("/guide.html").status != 200) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(1s);
  std::printf("idle resident memory: %.1f MB (target < 15 MB)\n",
              residentKilobytes(wizard.pid()) / 1024.0);

  // Keep-alive connection, as a browser uses.
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), 47940});
  const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:47940\r\n\r\n";
  std::vector<double> micros;
  std::string buffer;
  for (int i = 0; i < 2000; ++i) {
    auto start = std::chrono::steady_clock::now();
    asio::write(socket, asio::buffer(request));
    buffer.clear();
    // Stays npos until the blank line after the headers has arrived, as one read may bring only
    // part of an answer.
    size_t need = std::string::npos;
    while (need == std::string::npos || buffer.size() < need) {
      char chunk[65536];
      buffer.append(chunk, socket.read_some(asio::buffer(chunk)));
      auto headerEnd = buffer.find("\r\n\r\n");
      if (need == std::string::npos && headerEnd != std::string::npos) {
        auto at = buffer.find("Content-Length: ");
        // Total bytes of this answer: headers, the 4-byte blank line, then the body. With
        // headerEnd at 120 and a Content-Length of 5000, need is 5124. The 16 skips
        // "Content-Length: " itself. Reading exactly to the end matters because the next request
        // reuses this connection.
        need = headerEnd + 4 + std::stoul(buffer.substr(at + 16));
      }
    }
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
  }
  // Sorting makes the index a rank: of 2000 samples, the median is at 1000 and the p99 at 1980.
  std::sort(micros.begin(), micros.end());
  std::printf("serve \"/\": median %.3f ms, p99 %.3f ms over %zu requests (target median < 2 ms)\n",
              micros[micros.size() / 2] / 1000, micros[micros.size() * 99 / 100] / 1000,
              micros.size());
}

void publishToStalledPages() {
  // Declared before io so that it is destroyed after it: a serveWizard coroutine still suspended
  // in io refers to *app.
  std::unique_ptr<kivano::App> app;
  asio::io_context io;
  app = std::make_unique<kivano::App>(io.get_executor(), "0123456789abcdef0123456789abcdef", "");
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 47940});
  asio::co_spawn(io, kivano::serveWizard(*app, acceptor, {}), asio::detached);
  std::thread server([&] { io.run(); });

  asio::io_context clientIo;
  // Holds the sockets open to the end of the function; nothing here ever reads from them.
  std::vector<asio::ip::tcp::socket> stalled;
  for (int i = 0; i < 49; ++i) {
    stalled.emplace_back(clientIo).connect({asio::ip::make_address("127.0.0.1"), 47940});
    asio::write(
        stalled.back(),
        asio::buffer(std::string("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:47940\r\n\r\n")));
  }
  kivano::test::EventStreamClient reader;
  reader.nextLine(2s);
  // The server thread accepts streams in its own time, so publishing waits until the 49 stalled
  // ones and the reader all count as open.
  for (;;) {
    if (app->attendance().openStreams == 50) break;
  }

  // Each event is logged as the product does; a GUI program's standard error goes nowhere.
  if (!std::freopen("/dev/null", "w", stderr)) return;
  auto start = std::chrono::steady_clock::now();
  // Only the emit calls on this thread are timed, not the arrival of the events at the reader.
  for (int i = 0; i < 10000; ++i) app->emit(kivano::events::InstallProgress{.percent = i});
  double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("publish 10,000 events to 50 streams (49 never read): %.1f ms (target < 100 ms)\n",
              ms);
  // The open streams and the pending accept would keep run() going, so without the stop the join
  // would not return.
  io.stop();
  server.join();
}

}  // namespace

int main() {
  // Both parts need port 47940, the first for a child process and the second for a server in this
  // process, so they run one after the other.
  pageAndMemory();
  publishToStalledPages();
}
