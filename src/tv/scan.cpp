#include "tv/scan.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <memory>
#include <mutex>

#include "platform/await.h"
#include "tv/identify.h"

namespace kivano {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;
using Signal = asio::experimental::concurrent_channel<void(boost::system::error_code)>;

constexpr std::size_t kDialsInFlight = 48;
constexpr std::chrono::milliseconds kReachabilityDialTimeout = 420ms;
constexpr std::chrono::seconds kReachabilityPassLimit = 6s;
constexpr std::chrono::milliseconds kIdentifyDialTimeout = 2s;

// What one scan's reachability tasks share. Tasks still dialling when the scan stops waiting
// keep it alive until they end; nothing they add afterwards is seen.
struct ReachabilityPass {
  ReachabilityPass(const asio::any_io_executor& executor, std::size_t networks, std::size_t tasks)
      : responders(networks), finished(executor, 1), unfinished(tasks) {
    // Each network dials as many at once as one network alone would, so several networks take
    // no longer than one.
    for (std::size_t i = 0; i < networks; ++i) {
      dialSlots.push_back(std::make_unique<Signal>(executor, kDialsInFlight));
    }
  }

  std::mutex mu;
  // Guarded by mu; per network, in the order the connections succeeded.
  std::vector<std::vector<std::string>> responders;
  std::vector<std::unique_ptr<Signal>> dialSlots;  // per network, one token per dial in flight
  Signal finished;                                 // gets one message when the last task has ended
  std::atomic<std::size_t> unfinished;
};

asio::awaitable<void> testReachability(std::shared_ptr<ReachabilityPass> pass, std::size_t network,
                                       std::string candidate) {
  Signal& slots = *pass->dialSlots[network];
  co_await slots.async_send(boost::system::error_code{}, kAwait);
  if (auto dialed = co_await dialTV(candidate, kReachabilityDialTimeout)) {
    dialed->close();  // nothing is sent: the open port is all this pass wants to know
    std::lock_guard lock(pass->mu);
    pass->responders[network].push_back(candidate);
  }
  slots.try_receive([](boost::system::error_code) {});
  if (--pass->unfinished == 0) pass->finished.try_send(boost::system::error_code{});
}

// Dials every candidate of every network and returns, per network, the responders that answered
// within the pass limit.
asio::awaitable<std::vector<std::vector<std::string>>> findResponders(
    std::vector<std::vector<std::string>> networks) {
  std::size_t tasks = 0;
  for (const auto& candidates : networks) tasks += candidates.size();
  if (tasks == 0) co_return std::vector<std::vector<std::string>>(networks.size());

  auto executor = co_await asio::this_coro::executor;
  auto pass = std::make_shared<ReachabilityPass>(executor, networks.size(), tasks);
  for (std::size_t network = 0; network < networks.size(); ++network) {
    for (std::string& candidate : networks[network]) {
      asio::co_spawn(executor, testReachability(pass, network, std::move(candidate)),
                     asio::detached);
    }
  }

  asio::steady_timer limit(executor, kReachabilityPassLimit);
  co_await (pass->finished.async_receive(kAwait) || limit.async_wait(kAwait));

  std::vector<std::vector<std::string>> responders;
  {
    std::lock_guard lock(pass->mu);
    responders = pass->responders;
  }
  co_return responders;
}

// The text up to and including the last full stop: the /24 the scan covers.
std::string networkBase(const std::string& hostIP) {
  const std::size_t lastDot = hostIP.rfind('.');
  return lastDot == std::string::npos ? std::string() : hostIP.substr(0, lastDot + 1);
}

}  // namespace

std::vector<std::string> scanHosts(const std::vector<LocalAddress>& ranked) {
  std::vector<std::string> hosts, bases;
  for (const LocalAddress& candidate : ranked) {
    if (candidate.kind == AdapterKind::tunnel) continue;  // the TV is never behind a VPN
    const std::string base = networkBase(candidate.ip);
    if (base.empty() || std::find(bases.begin(), bases.end(), base) != bases.end()) continue;
    bases.push_back(base);
    hosts.push_back(candidate.ip);
    if (hosts.size() == kMostScannedNetworks) break;
  }
  return hosts;
}

std::vector<std::string> scanCandidates(const std::string& hostIP) {
  const std::string base = networkBase(hostIP);
  if (base.empty()) return {};
  std::vector<std::string> candidates;
  for (int n = 1; n <= 254; ++n) {
    std::string candidate = base + std::to_string(n);
    if (candidate != hostIP) candidates.push_back(std::move(candidate));
  }
  return candidates;
}

asio::awaitable<std::optional<std::vector<DiscoveredTV>>> identifyResponders(
    std::vector<std::string> responders) {
  std::vector<DiscoveredTV> tvs;
  for (const std::string& address : responders) {
    if (auto tv = co_await probeTV(address, kIdentifyDialTimeout)) tvs.push_back(std::move(*tv));
  }
  if (tvs.empty()) co_return std::nullopt;
  co_return tvs;
}

asio::awaitable<ScanResult> scanNetworks(std::vector<std::string> hostIPs) {
  std::vector<std::vector<std::string>> networks;
  for (const std::string& host : hostIPs) networks.push_back(scanCandidates(host));
  const auto responders = co_await findResponders(std::move(networks));

  ScanResult result;
  for (const auto& network : responders) {
    for (const std::string& address : network) {
      Probe probe = co_await probeAddress(address, kIdentifyDialTimeout);
      if (probe.tv) {
        result.tvs.push_back(std::move(*probe.tv));
      } else if (probe.noHandshake) {
        result.unidentified.push_back({address, std::move(probe.localIp)});
      }
    }
  }
  co_return result;
}

asio::awaitable<std::optional<std::vector<DiscoveredTV>>> scanSubnet(std::string hostIP) {
  std::vector<std::string> hosts{std::move(hostIP)};
  ScanResult result = co_await scanNetworks(std::move(hosts));
  if (result.tvs.empty()) co_return std::nullopt;
  co_return std::move(result.tvs);
}

}  // namespace kivano
