// Prints the time of a subnet scan's reachability pass over a /24 where no address answers and
// every dial runs into its 420 ms timeout, as seconds and as a ratio to 6 x 420 ms = 2.52 s
// (target under 1.05). The /24 lives in a network namespace of its own whose veth peer never
// answers; without the right to create one the program says so and stops.
// Run: build/bench/sdb_scan_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "support/network_namespace.h"
#include "support/run_coroutine.h"
#include "tv/scan.h"

int main() {
  kivano::test::NetworkNamespace space;
  if (!space.valid() || !kivano::test::addSilentSubnet(space, "10.213.12.1/24")) {
    std::printf("skipped: cannot create a network namespace here\n");
    return 0;
  }
  kivano::test::NetworkNamespace::Entered inside(space);
  if (!inside.ok()) {
    std::printf("skipped: cannot enter the network namespace\n");
    return 0;
  }
  constexpr double kSixDialTimeouts = 6 * 0.420;
  std::vector<double> runs;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto found = kivano::test::runCoroutine(kivano::scanSubnet("10.213.12.1"));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (found) std::printf("unexpected: the scan found %zu TVs\n", found->size());
    runs.push_back(took.count());
    std::printf("run %d: %.3f s, ratio %.3f\n", i + 1, took.count(),
                took.count() / kSixDialTimeouts);
  }
  std::sort(runs.begin(), runs.end());
  std::printf(
      "reachability pass over 253 silent addresses: median %.3f s, ratio to 2.52 s: %.3f "
      "(target < 1.05)\n",
      runs[1], runs[1] / kSixDialTimeouts);
  return 0;
}
