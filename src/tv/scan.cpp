#include "tv/scan.h"

#include <atomic>
#include <boost/asio/as_tuple.hpp>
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
  ReachabilityPass(const asio::any_io_executor& executor, std::size_t tasks)
      : dialSlots(executor, kDialsInFlight), finished(executor, 1), unfinished(tasks) {}

  std::mutex mu;
  std::vector<std::string> responders;  // guarded by mu; in the order the connections succeeded
  Signal dialSlots;                     // one token per dial in flight
  Signal finished;                      // gets one message when the last task has ended
  std::atomic<std::size_t> unfinished;
};

asio::awaitable<void> testReachability(std::shared_ptr<ReachabilityPass> pass,
                                       std::string candidate) {
  co_await pass->dialSlots.async_send(boost::system::error_code{}, kAwait);
  if (auto dialed = co_await dialTV(candidate, kReachabilityDialTimeout)) {
    dialed->close();  // nothing is sent: the open port is all this pass wants to know
    std::lock_guard lock(pass->mu);
    pass->responders.push_back(candidate);
  }
  pass->dialSlots.try_receive([](boost::system::error_code) {});
  if (--pass->unfinished == 0) pass->finished.try_send(boost::system::error_code{});
}

// Dials every candidate and returns the responders that answered within the pass limit.
asio::awaitable<std::vector<std::string>> findResponders(std::vector<std::string> candidates) {
  auto executor = co_await asio::this_coro::executor;
  auto pass = std::make_shared<ReachabilityPass>(executor, candidates.size());
  for (std::string& candidate : candidates) {
    asio::co_spawn(executor, testReachability(pass, std::move(candidate)), asio::detached);
  }

  asio::steady_timer limit(executor, kReachabilityPassLimit);
  co_await (pass->finished.async_receive(kAwait) || limit.async_wait(kAwait));

  std::vector<std::string> responders;
  {
    std::lock_guard lock(pass->mu);
    responders = pass->responders;
  }
  co_return responders;
}

}  // namespace

std::vector<std::string> scanCandidates(const std::string& hostIP) {
  const std::size_t lastDot = hostIP.rfind('.');
  if (lastDot == std::string::npos) return {};
  const std::string base = hostIP.substr(0, lastDot + 1);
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

asio::awaitable<std::optional<std::vector<DiscoveredTV>>> scanSubnet(std::string hostIP) {
  std::vector<std::string> candidates = scanCandidates(hostIP);
  if (candidates.empty()) co_return std::nullopt;
  std::vector<std::string> responders = co_await findResponders(std::move(candidates));
  co_return co_await identifyResponders(std::move(responders));
}

}  // namespace kivano
