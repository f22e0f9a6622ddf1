// Soak and hostile peers. Prints its figures, never pass/fail:
//   streams    200 event streams (150 reading, 50 never reading) while events are published in
//              bursts that fit a queue: events each reading stream received, in order or not,
//              the longest emit, resident memory;
//   flood      a TV with endless DUID output: peak resident memory of the wizard server during a
//              connect and during a scan (host address 127.0.0.1, so the scan covers
//              127.0.0.2-254), and whether the event still arrived;
//   deadlines  a trickling TV (a byte every half second), a silent TV and a TV that ends its side
//              (half-close) at each phase (handshake, DUID, push, install, launch): when each
//              phase ended against its deadline.
// Runs in a network namespace of its own (it needs the right to make one), so the fixed ports
// are its own and nothing reaches the machine's network.
// Run: build/bench/soak_bench [streams [EVENTS]] [flood] [deadlines]   (all parts by default)
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/json/serialize.hpp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "run/app.h"
#include "support/fake_tv.h"
#include "support/http_client.h"
#include "support/process.h"
#include "tv/identify.h"
#include "tv/installer.h"
#include "wizard/commands.h"
#include "wizard/server.h"

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using kivano::test::FakeTV;
using kivano::test::FakeTVOptions;

namespace {

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";
const auto kWizard = asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 47940);

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// "VmRSS" (now) or "VmHWM" (peak) of a process, in MB.
double residentMB(int pid, const char* field = "VmRSS:") {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(6)) / 1024.0;
  }
  return -1;
}

bool enterOwnNetwork() {
  if (unshare(CLONE_NEWNET) != 0) return false;
  return std::system("ip link set lo up") == 0;
}

// The wizard server (the real route table and commands) with host address 127.0.0.1 in this
// process, until it is killed. The flood part runs it as a child to measure it alone.
int serveWizardHere() {
  asio::io_context io;
  kivano::App app(io.get_executor(), kToken, "127.0.0.1");
  asio::ip::tcp::acceptor acceptor(io, kWizard);
  asio::co_spawn(io, kivano::serveWizard(app, acceptor, kivano::wizardCommands()), asio::detached);
  io.run();
  return 0;
}

// --- streams ----------------------------------------------------------------------------------

// One reading stream: counts the "data:" lines and checks that their numbers come in order.
struct Reader {
  asio::ip::tcp::socket socket;
  std::string buffer;
  std::array<char, 16384> chunk;
  std::atomic<long> received = 0;
  std::atomic<long> next = 0;  // one past the number of the last event read
  long outOfOrder = 0;         // events that did not follow the one before; client thread only

  explicit Reader(asio::io_context& io) : socket(io) {}

  void start() {
    socket.async_read_some(asio::buffer(chunk), [this](boost::system::error_code ec, size_t n) {
      if (ec) return;
      buffer.append(chunk.data(), n);
      std::size_t from = 0;
      for (std::size_t end; (end = buffer.find('\n', from)) != std::string::npos; from = end + 1) {
        std::string_view line(buffer.data() + from, end - from);
        if (!line.starts_with("data: ")) continue;
        auto at = line.find("\"percent\":");
        long number = at == std::string_view::npos ? -1 : std::atol(line.data() + at + 10);
        if (number != next) ++outOfOrder;
        next = number + 1;
        received.fetch_add(1, std::memory_order_relaxed);
      }
      buffer.erase(0, from);
      start();
    });
  }
};

void streamsSoak(long events) {
  std::printf("== 200 event streams (150 reading, 50 never reading), %ld events\n", events);
  // The record outlives the I/O context, whose coroutines still refer to it when they are
  // destroyed.
  std::unique_ptr<kivano::App> record;
  asio::io_context serverIo;
  record = std::make_unique<kivano::App>(serverIo.get_executor(), kToken, "");
  kivano::App& app = *record;
  asio::ip::tcp::acceptor acceptor(serverIo, kWizard);
  asio::co_spawn(serverIo, kivano::serveWizard(app, acceptor, {}), asio::detached);
  std::thread server([&] { serverIo.run(); });

  const std::string request = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:47940\r\n\r\n";
  asio::io_context clientIo;
  std::vector<std::unique_ptr<Reader>> readers;
  std::vector<asio::ip::tcp::socket> stalled;
  for (int i = 0; i < 150; ++i) {
    readers.push_back(std::make_unique<Reader>(clientIo));
    readers.back()->socket.connect(kWizard);
    asio::write(readers.back()->socket, asio::buffer(request));
    readers.back()->start();
  }
  for (int i = 0; i < 50; ++i) {
    stalled.emplace_back(clientIo).connect(kWizard);
    asio::write(stalled.back(), asio::buffer(request));
  }
  std::thread client([&] { clientIo.run(); });
  for (auto until = Clock::now() + 10s; Clock::now() < until; std::this_thread::sleep_for(10ms)) {
    if (app.attendance().openStreams == 200) break;
  }
  const double before = residentMB(getpid());

  // Each event is logged as the product does; a GUI program's standard error goes nowhere.
  std::fflush(stdout);
  if (!std::freopen("/dev/null", "w", stderr)) return;
  // Bursts of the queue's room, each awaited by every reading stream, so every event fits.
  Clock::duration longestEmit{};
  double peakNow = before;
  long gaveUp = 0;
  const auto start = Clock::now();
  for (long sent = 0; sent < events;) {
    const long burst = std::min<long>(kivano::kQueueRoom, events - sent);
    for (long i = 0; i < burst; ++i, ++sent) {
      const auto t0 = Clock::now();
      app.emit(kivano::events::InstallProgress{.percent = static_cast<int>(sent)});
      longestEmit = std::max(longestEmit, Clock::now() - t0);
    }
    const auto until = Clock::now() + 5s;
    auto behind = [&] {
      return std::any_of(readers.begin(), readers.end(),
                         [&](auto& r) { return r->next.load() < sent; });
    };
    while (behind() && Clock::now() < until) std::this_thread::yield();
    if (behind()) ++gaveUp;
    if (static_cast<std::size_t>(sent % 4096) < kivano::kQueueRoom)
      peakNow = std::max(peakNow, residentMB(getpid()));
  }
  const double elapsed = seconds(Clock::now() - start);
  std::this_thread::sleep_for(200ms);
  peakNow = std::max(peakNow, residentMB(getpid()));

  serverIo.stop();
  clientIo.stop();
  server.join();
  client.join();
  long complete = 0, fewest = events, disordered = 0;
  for (auto& r : readers) {
    complete += r->received == events;
    fewest = std::min<long>(fewest, r->received);
    disordered += r->outOfOrder;
  }
  std::printf("reading streams that received all %ld events: %ld of 150 (fewest %ld)\n", events,
              complete, fewest);
  std::printf(
      "events that did not follow the one before (a loss or a reordering): %ld; bursts "
      "not read within 5 s: %ld\n",
      disordered, gaveUp);
  std::printf("longest emit: %.1f us (emit never waits)\n",
              std::chrono::duration<double, std::micro>(longestEmit).count());
  std::printf(
      "resident memory (server and the 200 clients in one process): %.1f MB before, "
      "%.1f MB peak while publishing (target < 40 MB)\n",
      before, peakNow);
  std::printf("publishing took %.1f s\n", elapsed);
}

// --- flood ------------------------------------------------------------------------------------

std::string post(const std::string& target, const std::string& body) {
  auto reply = kivano::test::httpRequest(
      {.method = "POST", .target = target, .headers = {{"X-Kivano-Token", kToken}}, .body = body});
  return std::to_string(reply.status);
}

// Runs one command against the wizard in a child process and follows its memory until `event`.
void floodCommand(const char* what, const std::string& target, const std::string& body,
                  const std::string& event) {
  kivano::test::ChildProcess wizard("/proc/self/exe", {"--serve-wizard"});
  for (auto until = Clock::now() + 10s;
       kivano::test::httpGet("/api/nothing").status == 0 && Clock::now() < until;) {
    std::this_thread::sleep_for(20ms);
  }
  kivano::test::EventStreamClient events;
  events.nextLine(2s);
  const double before = residentMB(wizard.pid());
  std::atomic<bool> done = false;
  double peak = before;
  std::thread sampler([&] {
    while (!done) {
      peak = std::max(peak, residentMB(wizard.pid()));
      std::this_thread::sleep_for(5ms);
    }
  });
  const auto start = Clock::now();
  const std::string status = post(target, body);
  auto answer = events.waitFor(event, 60s);
  const double took = seconds(Clock::now() - start);
  done = true;
  sampler.join();
  std::string text = answer ? boost::json::serialize(*answer) : "none within 60 s";
  if (text.size() > 160) text = text.substr(0, 160) + "...";
  std::printf(
      "%-8s POST %s: %s; peak resident %.1f MB (high-water mark %.1f MB), %.1f MB before "
      "(target < 64 MB)\n",
      what, target.c_str(), status.c_str(), peak, residentMB(wizard.pid(), "VmHWM:"), before);
  std::printf("         \"%s\" after %.1f s: %s\n", event.c_str(), took, text.c_str());
}

void floodingTV() {
  std::printf("== flooding TV: endless DUID output, each piece as soon as acknowledged\n");
  FakeTVOptions options;
  options.address = "127.0.0.2";
  options.floodOn = "shell:0 getduid";
  FakeTV tv(options);
  floodCommand("connect", "/api/connect", R"({"ip":"127.0.0.2"})", "tvConnected");
  floodCommand("scan", "/api/scan", "{}", "scanResult");
}

// --- deadlines --------------------------------------------------------------------------------

struct PhaseCase {
  const char* phase;
  const char* behaviour;   // "silent", "trickle" or "half-close"
  const char* via;         // "connect" or "install"
  const char* startStage;  // install: the progress stage whose deadline bounds the phase
  int deadline;            // seconds
  FakeTVOptions options;
  // Filled in by the run.
  Clock::time_point phaseStart{}, phaseEnd{};
  std::string outcome;
};

FakeTVOptions misbehaving(const char* behaviour, const std::string& where) {
  FakeTVOptions o;
  if (std::string(behaviour) == "silent") {
    if (where == "CNXN")
      o.silent = true;
    else
      o.hangOn = where;
  } else if (std::string(behaviour) == "half-close") {
    o.dropDuring = where;  // at "CNXN": right after its answer
  } else {
    o.trickleOn = where;
  }
  return o;
}

asio::awaitable<void> runCase(PhaseCase& c) {
  if (std::string(c.via) == "connect") {
    c.phaseStart = Clock::now();
    auto found = co_await kivano::connectAndReadDUID(c.options.address);
    c.phaseEnd = Clock::now();
    const auto& tv = found.tv;
    c.outcome = tv ? "connected, DUID " + tv->DUID : tv.error().message;
    co_return;
  }
  // The phase runs from the progress stage that sets its deadline to the next stage.
  bool inPhase = false;
  auto progress = [&](const std::string& stage, int, const std::string&) {
    if (stage == c.startStage && !inPhase && c.phaseStart == Clock::time_point{}) {
      inPhase = true;
      c.phaseStart = Clock::now();
    } else if (inPhase && stage != c.startStage &&
               !(stage == "push" && std::string(c.phase) == "push")) {
      inPhase = false;
      c.phaseEnd = Clock::now();
    }
  };
  auto run =
      co_await kivano::pushInstallAndLaunch(c.options.address, std::string(65536, 'P'), progress);
  if (inPhase || c.phaseEnd == Clock::time_point{}) c.phaseEnd = Clock::now();
  c.outcome = run.error ? run.error->message : "installed and launched";
}

void deadlineTable() {
  std::printf(
      "== trickling (a byte every 0.5 s), silent and half-closing TV at each phase, all at "
      "once\n");
  struct Where {
    const char* phase;
    const char* via;
    const char* startStage;
    int deadline;
    std::string service;
  };
  // The push phase shares the 60 s set after the dial with the handshake and the capabilities.
  const std::vector<Where> places = {
      {"handshake", "connect", "", 10, "CNXN"},
      {"DUID", "connect", "", 10, "shell:0 getduid"},
      {"handshake", "install", "connect", 60, "CNXN"},
      {"push", "install", "connect", 60, "sync:"},
      {"install", "install", "install", 120, "shell:0 vd_appinstall"},
      {"launch", "install", "launch", 30, "shell:0 was_execute"},
  };
  std::vector<PhaseCase> cases;
  int host = 10;
  for (const Where& w : places) {
    for (const char* behaviour : {"silent", "trickle", "half-close"}) {
      FakeTVOptions o = misbehaving(behaviour, w.service);
      o.address = "127.0.0." + std::to_string(host++);
      cases.push_back({w.phase, behaviour, w.via, w.startStage, w.deadline, o});
    }
  }
  std::vector<std::unique_ptr<FakeTV>> tvs;
  for (auto& c : cases) tvs.push_back(std::make_unique<FakeTV>(c.options));

  asio::io_context io;
  for (auto& c : cases) asio::co_spawn(io, runCase(c), asio::detached);
  io.run();

  std::printf("%-10s %-10s %-8s %9s %9s %8s  %s\n", "phase", "TV", "via", "deadline", "ended",
              "margin", "outcome");
  for (const auto& c : cases) {
    const double ended = seconds(c.phaseEnd - c.phaseStart);
    std::string outcome = c.outcome.substr(0, 70);
    std::printf("%-10s %-10s %-8s %8ds %8.2fs %+7.2fs  %s\n", c.phase, c.behaviour, c.via,
                c.deadline, ended, ended - c.deadline, outcome.c_str());
  }
  std::printf(
      "(ended: from the moment the phase's deadline was set; target: at most deadline "
      "+ 1 s)\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--serve-wizard") return serveWizardHere();
  if (!enterOwnNetwork()) {
    std::fprintf(stderr, "soak_bench: cannot make a network namespace of its own (needs root)\n");
    return 1;
  }
  auto wants = [&](const std::string& part) {
    return args.empty() || std::find(args.begin(), args.end(), part) != args.end();
  };
  setvbuf(stdout, nullptr, _IOLBF, 0);
  if (wants("flood")) floodingTV();
  if (wants("deadlines")) deadlineTable();
  if (wants("streams")) {
    long events = 100000;
    auto at = std::find(args.begin(), args.end(), "streams");
    if (at != args.end() && at + 1 != args.end() && std::atol((at + 1)->c_str()) > 0) {
      events = std::atol((at + 1)->c_str());
    }
    streamsSoak(events);
  }
}
