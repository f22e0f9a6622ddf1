#include "wizard/commands.h"

#include <boost/asio/this_coro.hpp>
#include <chrono>
#include <exception>
#include <optional>
#include <utility>

#include "base/exception_text.h"
#include "base/records.h"
#include "base/trim_space.h"
#include "install/install.h"
#include "platform/await.h"
#include "platform/log.h"
#include "platform/net_address.h"
#include "tv/identify.h"
#include "tv/look.h"
#include "tv/platform.h"
#include "tv/scan.h"
#include "wizard/page.h"
#include "wizard/page_tv.h"
#include "words/connect_failure.h"

namespace kivano {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kWatchInterval = 2s;
constexpr auto kWatchLimit = 10min;

// What an exception that reached a command says: out of memory, or something nobody expected.
// The command still ends with its event; the log line is best effort.
std::string describeFailure(std::string_view command, std::exception_ptr failure) {
  const std::string what = describeException(failure);
  try {
    logLine(std::string(command) + " failed: " + what);
  } catch (...) {
  }
  return what;
}

// This computer's addresses, among which a TV's Developer-mode host is this computer.
std::vector<std::string> ownAddresses(const LocalAddresses& addresses) {
  std::vector<std::string> own;
  for (const LocalAddress& address : addresses.ranked) own.push_back(address.ip);
  return own;
}

// "This computer's address" after a scan: the one on the network of the first TV the page can
// install on (else of any TV), else the best candidate.
std::string addressAfterScan(const ScanResult& scan, const LocalAddresses& addresses) {
  for (const DiscoveredTV& tv : scan.tvs) {
    if (!tv.DUID.empty()) return tv.LocalIP;
  }
  if (!scan.tvs.empty()) return scan.tvs.front().LocalIP;
  return addresses.ranked.empty() ? std::string() : addresses.ranked.front().ip;
}

// The address the TV at `tvAddress` sees this computer by: the connection's own once TCP
// connected, else the candidate whose network holds the TV, else the system's source address
// toward it; empty when none is known (a host name that never connected).
std::string addressSeenBy(const std::string& tvAddress, const std::string& connectionAddress,
                          const LocalAddresses& addresses) {
  if (!connectionAddress.empty()) return connectionAddress;
  if (auto onNetwork = addressOnNetworkOf(addresses.ranked, tvAddress)) return onNetwork->ip;
  return sourceAddressTowards(tvAddress);
}

// What the SDB connect found, or its error's own text.
void logConnectOutcome(const std::string& address, const Result<DiscoveredTV>& tv) {
  if (!tv) {
    logLine("connect " + address + " failed: " + tv.error().message);
    return;
  }
  logLine("connect " + address + ": ready, SDB banner \"" + tv->Banner + "\", DUID " + tv->DUID +
          ", seen from " + tv->LocalIP);
}

}  // namespace

boost::asio::awaitable<void> handleScan(App& app, CommandArgs) {
  events::ScanResult result;
  result.localIp = app.hostIP;
  try {
    // Read again for every scan: a VPN or a network may have come or gone since the start.
    const LocalAddresses candidates = app.listAddresses();
    result.addresses = addressList(candidates);
    logLine("scan from this computer's addresses: " + describeAddresses(candidates));
    std::vector<std::string> hosts = scanHosts(candidates.ranked);
    std::vector<std::string> own = ownAddresses(candidates);
    const ScanResult scan = co_await scanSubnet(std::move(hosts), std::move(own));
    for (const DiscoveredTV& tv : scan.tvs) {
      result.tvs.push_back(pageTv(tv));
      app.rememberTv(tv);
    }
    for (const Unidentified& device : scan.unidentified) {
      result.unidentified.push_back(pageUnidentified(device));
    }
    for (const NotReadyTV& tv : scan.notReady) result.notReady.push_back(pageNotReadyTv(tv));
    for (const std::string& line : scan.seen) logLine("scan " + line);
    result.localIp = addressAfterScan(scan, candidates);
  } catch (...) {
    result.tvs.clear();
    result.unidentified.clear();
    result.notReady.clear();
    describeFailure("scan", std::current_exception());
  }
  app.emit(result);
}

boost::asio::awaitable<void> handleConnect(App& app, CommandArgs args) {
  const std::string address(trimSpace(argument(args, "ip")));
  std::optional<Identification> attempt;
  std::optional<InfoReading> reading;
  std::string localIp;
  LocalAddresses addresses;
  try {
    // What the TV says of itself is read beside the SDB connect: its name for the found screen,
    // and when the SDB port stays closed, why.
    InfoBeside information(co_await boost::asio::this_coro::executor, address);
    attempt.emplace(co_await connectAndReadDUID(address));
    reading = co_await information.after(attempt->tv.ok());
    if (!attempt->tv) {
      addresses = app.listAddresses();
      localIp = addressSeenBy(address, attempt->localIp, addresses);
    }
  } catch (...) {
    attempt.emplace(Identification{
        Error{unexpectedConnectError(describeFailure("connect", std::current_exception()))},
        {},
        Reached::nothing,
        {},
        {}});
  }
  const std::optional<TvInfo> info = reading ? reading->info : std::nullopt;
  if (reading) logLine("connect " + address + ": " + reading->summary);
  const Result<DiscoveredTV>& tv = attempt->tv;
  logConnectOutcome(address, tv);
  if (!tv) {
    // Named by the address on the TV's network, never another network's.
    auto explained = explainConnectFailure(tv.error().cause, localIp);
    const TvState state = judgeTV(*attempt, reading, ownAddresses(addresses));
    std::string reason;
    const TvInfo said = info.value_or(TvInfo{});
    if (state != TvState::absent && state != TvState::ready) {
      reason = stateName(state);
      explained.explanation = explainTvState(state, said.name, localIp, said.developerIP);
    }
    PagePlatform platform = pagePlatform(platformOfModelYear(said.modelYear));
    app.emit(events::TvNotConnected{.ip = address,
                                    .error = tv.error().message,
                                    .explanation = explained.explanation,
                                    .family = explained.family,
                                    .localIp = localIp,
                                    .reason = reason,
                                    .name = said.name,
                                    .modelName = said.modelName,
                                    .developerIP = said.developerIP,
                                    .modelYear = yearText(said.modelYear),
                                    .platformVersion = std::move(platform.version),
                                    .tooOld = platform.tooOld});
    co_return;
  }
  DiscoveredTV found = tv.value();
  if (info) takeNames(found, *info);
  events::TvConnected connected{pageTv(found)};
  app.rememberTv(found);
  app.emit(connected);
}

boost::asio::awaitable<void> handleWatch(App& app, CommandArgs args) {
  const std::string address(trimSpace(argument(args, "ip")));
  const std::uint64_t watch = app.startWatch();  // ends the one before
  if (address.empty()) co_return;
  logLine("watch " + address + " started");
  const Clock::time_point end = Clock::now() + kWatchLimit;
  std::optional<TvState> last;
  // At most one dial of each port every 2 s: the next look starts 2 s after the last one started,
  // or when it ended if it took longer.
  for (Clock::time_point next = Clock::now(); next < end && app.watchGoesOn(watch);) {
    co_await sleepUntil(next);
    const Clock::time_point started = Clock::now();
    next = started + kWatchInterval;
    if (!app.watchGoesOn(watch)) break;
    const LocalAddresses addresses = app.listAddresses();
    std::vector<std::string> own = ownAddresses(addresses);
    TvLook look = co_await lookAtTV(address, std::move(own));
    if (!app.watchGoesOn(watch)) break;
    if (look.state == last) continue;
    last = look.state;
    logLine("watch " + address + ": " + std::string(stateName(look.state)) + ", " + look.summary);
    const TvInfo said = look.info.value_or(TvInfo{});
    std::optional<std::string> banner, duid;  // what a ready TV adds
    PagePlatform platform = pagePlatform(platformOfModelYear(said.modelYear));
    if (look.tv) {
      banner = look.tv->Banner;
      duid = look.tv->DUID;
      platform = pagePlatform(look.tv->PlatformVersion);
      if (look.state == TvState::ready) app.rememberTv(*look.tv);
    }
    app.emit(events::TvState{.ip = address,
                             .state = std::string(stateName(look.state)),
                             .name = said.name,
                             .modelName = said.modelName,
                             .localIp = addressSeenBy(address, look.localIp, addresses),
                             .developerIP = said.developerIP,
                             .banner = std::move(banner),
                             .duid = std::move(duid),
                             .modelYear = yearText(said.modelYear),
                             .platformVersion = std::move(platform.version),
                             .tooOld = platform.tooOld});
    if (look.state == TvState::ready) {
      app.endWatch();
      break;
    }
  }
  logLine("watch " + address + " ended");
}

namespace {

boost::asio::awaitable<void> endWatchThen(CommandHandler command, App& app, CommandArgs args) {
  app.endWatch();
  co_await command(app, std::move(args));
}

// Any command but a watch ends the running watch: the page has moved on.
CommandHandler endingWatch(CommandHandler command) {
  return [command = std::move(command)](App& app, CommandArgs args) {
    return endWatchThen(command, app, std::move(args));
  };
}

}  // namespace

std::vector<CommandRoute> wizardCommands() {
  return {
      {"/api/scan", endingWatch(handleScan)},
      {"/api/connect", endingWatch(handleConnect)},
      {"/api/install", endingWatch(handleInstall)},
      {"/api/cancel", endingWatch(handleCancelInstall)},
      {"/api/signin/reopen", endingWatch(handleReopenSignIn)},
      {"/api/watch", handleWatch},
  };
}

}  // namespace kivano
