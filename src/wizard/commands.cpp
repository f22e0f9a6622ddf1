#include "wizard/commands.h"

#include <exception>
#include <optional>

#include "base/exception_text.h"
#include "base/records.h"
#include "platform/log.h"
#include "platform/net_address.h"
#include "tv/failure_family.h"
#include "tv/identify.h"
#include "tv/scan.h"
#include "tv/text.h"
#include "wizard/page.h"

namespace kivano {
namespace {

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

Value unidentifiedValue(const Unidentified& device) {
  return Record{{{"ip", device.ip}, {"localIp", device.localIp}}};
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

}  // namespace

boost::asio::awaitable<void> handleScan(App& app, CommandArgs) {
  List tvs;  // an empty array, never null, when nothing was found
  List unidentified;
  List addresses;
  std::string localIp = app.hostIP;
  try {
    // Read again for every scan: a VPN or a network may have come or gone since the start.
    const LocalAddresses candidates = app.listAddresses();
    addresses = addressList(candidates);
    const ScanResult scan = co_await scanNetworks(scanHosts(candidates.ranked));
    for (const DiscoveredTV& tv : scan.tvs) tvs.push_back(toValueWithLocalIp(tv));
    for (const Unidentified& device : scan.unidentified) {
      unidentified.push_back(unidentifiedValue(device));
    }
    localIp = addressAfterScan(scan, candidates);
  } catch (...) {
    tvs.clear();
    unidentified.clear();
    describeFailure("scan", std::current_exception());
  }
  app.emit("scanResult", Map{{"addresses", std::move(addresses)},
                             {"localIp", std::move(localIp)},
                             {"tvs", std::move(tvs)},
                             {"unidentified", std::move(unidentified)}});
}

boost::asio::awaitable<void> handleConnect(App& app, CommandArgs args) {
  const std::string address(trimSpace(argument(args, "ip")));
  std::optional<ConnectAttempt> attempt;
  std::string localIp;
  try {
    attempt.emplace(co_await connectAndIdentify(address));
    if (!attempt->tv) localIp = addressSeenBy(address, attempt->localIp, app.listAddresses());
  } catch (...) {
    attempt.emplace(ConnectAttempt{Error{"TV ile bağlantıda beklenmedik bir hata oluştu: " +
                                         describeFailure("connect", std::current_exception())},
                                   {}});
  }
  const Result<DiscoveredTV>& tv = attempt->tv;
  if (!tv) {
    // Named by the address on the TV's network, never another network's.
    const auto explained = explainConnectFailure(tv.error().cause, localIp);
    app.emit("tvConnected", Map{{"ok", false},
                                {"ip", address},
                                {"error", tv.error().message},
                                {"explanation", explained.explanation},
                                {"family", explained.family},
                                {"localIp", localIp}});
    co_return;
  }
  const DiscoveredTV& found = tv.value();
  app.emit("tvConnected", Map{{"ok", true},
                              {"ip", found.IP},
                              {"banner", found.Banner},
                              {"duid", found.DUID},
                              {"localIp", found.LocalIP}});
}

}  // namespace kivano
