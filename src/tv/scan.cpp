#include "tv/scan.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/await.h"
#include "tv/identify.h"
#include "tv/info_service.h"
#include "tv/look.h"

namespace kivano {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;
using Signal = asio::experimental::concurrent_channel<void(boost::system::error_code)>;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kDialsInFlight = 48;
constexpr std::chrono::milliseconds kReachabilityDialTimeout = 420ms;
constexpr std::chrono::seconds kReachabilityPassLimit = 6s;

// What the reachability pass learnt of one network.
struct NetworkAnswers {
  std::vector<std::string> sdbResponders;  // in the order their connections succeeded
  std::map<std::string, InfoReading> information;
};

// What one scan's tasks share. Tasks still dialling or reading when the scan stops waiting keep
// it alive until they end; nothing they add afterwards is seen.
struct ReachabilityPass {
  ReachabilityPass(const asio::any_io_executor& executor, std::size_t networkCount,
                   std::size_t tasks)
      : networks(networkCount),
        finished(executor, 1),
        informationSettled(executor, 1),
        unfinished(tasks) {
    // Each network dials (and reads) as many at once as one network alone would, so several
    // networks take no longer than one.
    for (std::size_t i = 0; i < networkCount; ++i) {
      dialSlots.push_back(std::make_unique<Signal>(executor, kDialsInFlight));
      readSlots.push_back(std::make_unique<Signal>(executor, kDialsInFlight));
    }
  }

  std::mutex mu;
  std::vector<NetworkAnswers> networks;  // guarded by mu
  // Per network, one token per dial (and per information reading) in flight.
  std::vector<std::unique_ptr<Signal>> dialSlots, readSlots;
  Signal finished;            // gets one message when the last reachability task has ended
  Signal informationSettled;  // gets a message each time no information reading is left
  std::atomic<std::size_t> unfinished;
  std::atomic<std::size_t> readings{0};  // information readings still running
  std::atomic<bool> over{false};         // the pass has ended: answers from now on are not taken
};

asio::awaitable<void> readInformation(std::shared_ptr<ReachabilityPass> pass, std::size_t network,
                                      std::string candidate, Result<beast::tcp_stream> first,
                                      Clock::time_point dialedAt, bool alive) {
  Signal& slots = *pass->readSlots[network];
  co_await slots.async_send(boost::system::error_code{}, kAwait);
  InfoReading reading = co_await readTvInfo(candidate, std::move(first), dialedAt, alive);
  slots.try_receive([](boost::system::error_code) {});
  {
    std::lock_guard lock(pass->mu);
    pass->networks[network].information.emplace(std::move(candidate), std::move(reading));
  }
  if (--pass->readings == 0) pass->informationSettled.try_send(boost::system::error_code{});
}

// Dials the candidate's SDB port and its information service side by side, each with its own
// deadline: a closed SDB port may take a second to be refused while the service answers at once.
asio::awaitable<void> testReachability(std::shared_ptr<ReachabilityPass> pass, std::size_t network,
                                       std::string candidate) {
  Signal& slots = *pass->dialSlots[network];
  co_await slots.async_send(boost::system::error_code{}, kAwait);
  const Clock::time_point dialedAt = Clock::now();
  auto [sdb, service] = co_await (dialPort(candidate, kSdbPort, kReachabilityDialTimeout) &&
                                  dialPort(candidate, kInfoPort, kReachabilityDialTimeout));
  const bool sdbOpen = sdb.ok();
  if (sdbOpen) {
    sdb->close();  // nothing is sent: the open port is all this pass wants to know
    std::lock_guard lock(pass->mu);
    pass->networks[network].sdbResponders.push_back(candidate);
  }
  // A refused or reset port shows that the address is alive: a set that answers only over TLS
  // may refuse plain HTTP or reset it as soon as it accepted.
  const bool serviceAnswered = service.ok() || service.error().cause == ErrorCause::refused ||
                               service.error().cause == ErrorCause::closed;
  if ((sdbOpen || serviceAnswered) && !pass->over) {
    ++pass->readings;
    asio::co_spawn(co_await asio::this_coro::executor,
                   readInformation(pass, network, candidate, std::move(service), dialedAt, sdbOpen),
                   asio::detached);
  }
  slots.try_receive([](boost::system::error_code) {});
  if (--pass->unfinished == 0) pass->finished.try_send(boost::system::error_code{});
}

// Dials every candidate of every network; returns once every dial has ended or the pass limit
// passed, while the information readings it started go on.
asio::awaitable<std::shared_ptr<ReachabilityPass>> runReachabilityPass(
    std::vector<std::vector<std::string>> networks) {
  std::size_t tasks = 0;
  for (const auto& candidates : networks) tasks += candidates.size();
  auto executor = co_await asio::this_coro::executor;
  auto pass = std::make_shared<ReachabilityPass>(executor, networks.size(), tasks);
  if (tasks == 0) co_return pass;

  for (std::size_t network = 0; network < networks.size(); ++network) {
    for (std::string& candidate : networks[network]) {
      asio::co_spawn(executor, testReachability(pass, network, std::move(candidate)),
                     asio::detached);
    }
  }
  asio::steady_timer limit(executor, kReachabilityPassLimit);
  co_await (pass->finished.async_receive(kAwait) || limit.async_wait(kAwait));
  pass->over = true;
  co_return pass;
}

// Waits until no information reading is left or `cutoff` passed.
asio::awaitable<void> waitForInformation(ReachabilityPass& pass, Clock::time_point cutoff) {
  asio::steady_timer limit(co_await asio::this_coro::executor, cutoff);
  while (pass.readings > 0 && Clock::now() < cutoff) {
    auto done =
        co_await (pass.informationSettled.async_receive(kAwait) || limit.async_wait(kAwait));
    if (done.index() == 1) break;
  }
}

// The text up to and including the last full stop: the /24 the scan covers.
std::string networkBase(const std::string& hostIP) {
  const std::size_t lastDot = hostIP.rfind('.');
  return lastDot == std::string::npos ? std::string() : hostIP.substr(0, lastDot + 1);
}

int hostNumber(const std::string& address) {
  return std::atoi(address.c_str() + address.rfind('.') + 1);
}

// The information an address gave, or none.
std::optional<InfoReading> readingOf(const NetworkAnswers& answers, const std::string& address) {
  auto information = answers.information.find(address);
  if (information == answers.information.end()) return std::nullopt;
  return information->second;
}

// Every address of one network that answered, with what its SDB port did: the responders with
// their identifications, in the order their connections succeeded; then, by host number, those
// that answered only on the information port, whose SDB port gave the reachability dial no
// connection.
std::vector<std::pair<std::string, Identification>> addressesThatAnswered(
    const NetworkAnswers& answers, std::vector<Identification> probes) {
  std::vector<std::pair<std::string, Identification>> answered;
  for (std::size_t i = 0; i < probes.size(); ++i) {
    answered.emplace_back(answers.sdbResponders[i], std::move(probes[i]));
  }
  const std::vector<std::string>& responders = answers.sdbResponders;
  std::map<int, std::string> informationOnly;
  for (const auto& [address, reading] : answers.information) {
    if (std::find(responders.begin(), responders.end(), address) == responders.end()) {
      informationOnly.emplace(hostNumber(address), address);
    }
  }
  for (const auto& [host, address] : informationOnly) {
    answered.emplace_back(address, Identification{});
  }
  return answered;
}

// One network's answers judged: its TVs in the order their SDB connections succeeded, the others
// by address. Each address is listed once.
void judgeNetwork(const std::string& hostIP, const NetworkAnswers& answers,
                  std::vector<Identification> probes, const std::vector<std::string>& ownAddresses,
                  ScanResult& result) {
  std::map<int, NotReadyTV> notReady;  // by host number
  int refusedBoth = 0;
  for (auto& [address, sdb] : addressesThatAnswered(answers, std::move(probes))) {
    const std::optional<InfoReading> reading = readingOf(answers, address);
    const TvState state = judgeTV(sdb, reading, ownAddresses);
    const SdbSeen port = sdbSeen(sdb);
    if (state == TvState::ready) {  // identified: the probe holds the TV
      if (reading && reading->info) takeNames(sdb.tv.value(), *reading->info);
      result.seen.push_back(address + ": ready, SDB banner \"" + sdb.tv->Banner + "\"" +
                            (reading ? ", " + reading->summary : std::string()));
      result.tvs.push_back(std::move(sdb.tv).value());
      continue;
    }
    if (port == SdbSeen::dropped) result.unidentified.push_back({address, sdb.localIp});
    // Computers, phones and routers that refuse both ports are only counted.
    if (state == TvState::absent && port == SdbSeen::closed && reading && reading->status == 0) {
      ++refusedBoth;
      continue;
    }
    result.seen.push_back(
        address + ": " + std::string(stateName(state)) +
        (port == SdbSeen::dropped ? ", SDB dropped the handshake" : ", SDB closed") +
        (reading ? ", " + reading->summary : std::string()));
    if (state == TvState::absent) continue;
    notReady.emplace(hostNumber(address),
                     NotReadyTV{address, sdb.localIp.empty() ? hostIP : sdb.localIp, state,
                                reading ? reading->info.value_or(TvInfo{}) : TvInfo{}});
  }
  for (auto& [host, tv] : notReady) result.notReady.push_back(std::move(tv));
  if (refusedBoth > 0) {
    result.seen.push_back(std::to_string(refusedBoth) +
                          " more addresses answered without HTTP on either information port");
  }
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

asio::awaitable<ScanResult> scanSubnet(std::vector<std::string> hostIPs,
                                       std::vector<std::string> ownAddresses) {
  std::vector<std::vector<std::string>> networks;
  for (const std::string& host : hostIPs) networks.push_back(scanCandidates(host));
  const std::shared_ptr<ReachabilityPass> pass = co_await runReachabilityPass(std::move(networks));
  // The information gets one attempt's time beyond the pass, whatever its devices send.
  const Clock::time_point informationCutoff = Clock::now() + kInfoAttemptTime;

  std::vector<std::vector<std::string>> responders;
  {
    std::lock_guard lock(pass->mu);
    for (const NetworkAnswers& network : pass->networks) {
      responders.push_back(network.sdbResponders);
    }
  }
  std::vector<std::vector<Identification>> probes(responders.size());
  for (std::size_t network = 0; network < responders.size(); ++network) {
    for (const std::string& address : responders[network]) {
      probes[network].push_back(co_await probeTV(address, kProbeDialTimeout));
    }
  }
  co_await waitForInformation(*pass, informationCutoff);

  std::vector<NetworkAnswers> answered;
  {
    std::lock_guard lock(pass->mu);
    answered = pass->networks;
  }
  ScanResult result;
  for (std::size_t network = 0; network < responders.size(); ++network) {
    NetworkAnswers& answers = answered[network];
    answers.sdbResponders = std::move(responders[network]);
    result.seen.push_back(networkBase(hostIPs[network]) + "0/24 from " + hostIPs[network] + ": " +
                          std::to_string(scanCandidates(hostIPs[network]).size()) +
                          " addresses tried, " + std::to_string(answers.sdbResponders.size()) +
                          " SDB responders, " + std::to_string(answers.information.size()) +
                          " information readings");
    judgeNetwork(hostIPs[network], answers, std::move(probes[network]), ownAddresses, result);
  }
  co_return result;
}

}  // namespace kivano
