// Prints the time of a scan over /24 networks where no address answers and every dial runs into
// its 420 ms timeout, inside a network namespace of its own whose veth peers never answer:
// - the scan as the product runs it (SDB and the information service dialled side by side)
//   against a pass that dials the SDB port alone, as the scan did before it read the TVs'
//   information, run in turns in one run (target: within 1.05 x);
// - one, three and four networks side by side: each network has its own 48 dials in flight, so
//   four should take no longer than one (target: four within 1.05 x one);
// - one network holding devices whose information service never ends its body, trickles one
//   byte a second or sends 10 MB: the whole scan within the pass plus one information deadline
//   (target: at most 5 s).
// Without the right to create a namespace the program says so and stops.
// Run: build/bench/sdb_scan_bench
#include <algorithm>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/await.h"
#include "support/fake_tv.h"
#include "support/network_namespace.h"
#include "tv/identify.h"
#include "tv/scan.h"

namespace {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Signal = asio::experimental::concurrent_channel<void(boost::system::error_code)>;

constexpr int kRuns = 5;

// The reachability pass as it was when the scan dialled the SDB port alone: per network 48 dials
// in flight, 420 ms each, 6 s for the pass.
asio::awaitable<void> sdbOnlyPass(std::vector<std::string> hosts) {
  auto executor = co_await asio::this_coro::executor;
  std::vector<std::shared_ptr<Signal>> slots;
  auto finished = std::make_shared<Signal>(executor, 1);
  auto unfinished = std::make_shared<std::atomic<std::size_t>>(0);
  std::vector<std::vector<std::string>> networks;
  for (const auto& host : hosts) {
    networks.push_back(kivano::scanCandidates(host));
    *unfinished += networks.back().size();
    slots.push_back(std::make_shared<Signal>(executor, 48));
  }
  for (std::size_t n = 0; n < networks.size(); ++n) {
    for (std::string& candidate : networks[n]) {
      asio::co_spawn(
          executor,
          [slot = slots[n], finished, unfinished,
           candidate = std::move(candidate)]() -> asio::awaitable<void> {
            co_await slot->async_send(boost::system::error_code{}, kivano::kAwait);
            auto dialed = co_await kivano::dialPort(candidate, kivano::kSdbPort, 420ms);
            if (dialed) dialed->close();
            slot->try_receive([](boost::system::error_code) {});
            if (--*unfinished == 0) finished->try_send(boost::system::error_code{});
          },
          asio::detached);
    }
  }
  asio::steady_timer limit(executor, 6s);
  co_await (finished->async_receive(kivano::kAwait) || limit.async_wait(kivano::kAwait));
}

// Seconds until `run` completes; work it leaves behind is not counted.
double timed(std::function<asio::awaitable<void>()> run) {
  asio::io_context io;
  Clock::time_point ended{};
  const Clock::time_point start = Clock::now();
  asio::co_spawn(io, run(), [&](std::exception_ptr) { ended = Clock::now(); });
  io.run();
  return std::chrono::duration<double>(ended - start).count();
}

double productScan(const std::vector<std::string>& hosts, std::size_t networks) {
  return timed([&]() -> asio::awaitable<void> {
    std::vector<std::string> scanned(hosts.begin(), hosts.begin() + networks);
    std::vector<std::string> own = scanned;
    auto found = co_await kivano::scanSubnet(std::move(scanned), std::move(own));
    if (!found.tvs.empty() || !found.unidentified.empty()) {
      std::printf("unexpected: the scan found a TV\n");
    }
  });
}

double median(std::vector<double> runs) {
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

}  // namespace

int main() {
  kivano::test::NetworkNamespace space;
  std::vector<std::string> hosts;
  bool made = space.valid();
  for (int n = 0; made && n < 4; ++n) {
    const std::string net = "10.213." + std::to_string(12 + n) + ".";
    made = kivano::test::addSilentSubnet(space, net + "1/24", "kv" + std::to_string(2 * n),
                                         "kv" + std::to_string(2 * n + 1));
    hosts.push_back(net + "1");
  }
  if (!made) {
    std::printf("skipped: cannot create a network namespace here\n");
    return 0;
  }
  kivano::test::NetworkNamespace::Entered inside(space);
  if (!inside.ok()) {
    std::printf("skipped: cannot enter the network namespace\n");
    return 0;
  }

  // In turns, so that whatever else the machine does weighs on both alike.
  std::vector<double> before, now;
  for (int i = 0; i < kRuns; ++i) {
    before.push_back(timed([&] { return sdbOnlyPass({hosts[0]}); }));
    now.push_back(productScan(hosts, 1));
  }
  const double one = median(now);
  std::printf("one silent /24 (median of %d runs each):\n", kRuns);
  std::printf("  SDB port alone     : %.3f s\n", median(before));
  std::printf("  SDB and information: %.3f s, ratio %.3f (target <= 1.05)\n", one,
              one / median(before));

  std::vector<double> three, four;
  for (int i = 0; i < kRuns; ++i) {
    three.push_back(productScan(hosts, 3));
    four.push_back(productScan(hosts, 4));
  }
  std::printf("networks scanned side by side (median of %d runs each):\n", kRuns);
  std::printf("  1 network : %.3f s\n", one);
  std::printf("  3 networks: %.3f s, ratio to 1 network %.3f\n", median(three),
              median(three) / one);
  std::printf("  4 networks: %.3f s, ratio to 1 network %.3f (target <= 1.05)\n", median(four),
              median(four) / one);

  // Devices on the first network whose information service misbehaves, among the last addresses
  // dialled: their reading starts last.
  using Hostile = kivano::test::FakeInfoService::Hostile;
  std::vector<std::unique_ptr<kivano::test::FakeTV>> devices;
  const Hostile kinds[] = {Hostile::endless, Hostile::huge, Hostile::trickle, Hostile::none};
  for (int i = 0; i < 4; ++i) {
    const std::string address = "10.213.12." + std::to_string(250 + i);
    if (!space.run("ip addr add " + address + "/32 dev lo")) {
      std::printf("skipped: cannot add %s\n", address.c_str());
      return 0;
    }
    kivano::test::FakeInfoService info;
    info.hostile = kinds[i];
    info.silentHttp = kinds[i] == Hostile::none;  // accepts, reads and never answers
    devices.push_back(std::make_unique<kivano::test::FakeTV>(
        kivano::test::FakeTVOptions{.address = address, .refuse = true, .info = info}));
  }
  std::vector<double> hostile;
  for (int i = 0; i < kRuns; ++i) hostile.push_back(productScan(hosts, 1));
  std::printf(
      "one /24 with information services that never end, are 10 MB, trickle or stay\n"
      "silent: %.3f s (target: the pass %.3f s + one 2 s deadline, at most 5 s)\n",
      median(hostile), median(before));
  return 0;
}
