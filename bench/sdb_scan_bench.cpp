// Prints the time of a scan's reachability pass over one, three and four /24 networks where no
// address answers and every dial runs into its 420 ms timeout, side by side: each network has
// its own 48 dials in flight, so four networks should take no longer than one (target: four
// within 1.05 x one; one within 1.05 x 6 x 420 ms = 2.52 s). The networks live in a network
// namespace of their own whose veth peers never answer; without the right to create one the
// program says so and stops.
// Run: build/bench/sdb_scan_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/network_namespace.h"
#include "support/run_coroutine.h"
#include "tv/scan.h"

namespace {

constexpr int kRuns = 3;

// The median of kRuns scans over the first `networks` hosts, in seconds.
double medianScan(const std::vector<std::string>& hosts, std::size_t networks) {
  std::vector<double> runs;
  for (int i = 0; i < kRuns; ++i) {
    std::vector<std::string> scanned(hosts.begin(), hosts.begin() + networks);
    const auto start = std::chrono::steady_clock::now();
    auto found = kivano::test::runCoroutine(kivano::scanNetworks(std::move(scanned), {}));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!found.tvs.empty() || !found.unidentified.empty()) {
      std::printf("unexpected: the scan found a device\n");
    }
    runs.push_back(took.count());
  }
  std::sort(runs.begin(), runs.end());
  return runs[kRuns / 2];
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
  constexpr double kSixDialTimeouts = 6 * 0.420;
  const double one = medianScan(hosts, 1);
  std::printf(
      "reachability pass over 253 silent addresses: median %.3f s, ratio to 2.52 s: %.3f "
      "(target < 1.05)\n",
      one, one / kSixDialTimeouts);
  const double three = medianScan(hosts, 3);
  const double four = medianScan(hosts, 4);
  std::printf("networks scanned side by side (median of %d runs each):\n", kRuns);
  std::printf("  1 network : %.3f s\n", one);
  std::printf("  3 networks: %.3f s, ratio to 1 network %.3f\n", three, three / one);
  std::printf("  4 networks: %.3f s, ratio to 1 network %.3f (target <= 1.05)\n", four, four / one);
  return 0;
}
