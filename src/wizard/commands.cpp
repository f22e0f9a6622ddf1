#include "wizard/commands.h"

#include "base/records.h"
#include "tv/failure_family.h"
#include "tv/identify.h"
#include "tv/scan.h"
#include "tv/text.h"

namespace kivano {

boost::asio::awaitable<void> handleScan(App& app, CommandArgs) {
  auto found = co_await scanSubnet(app.hostIP);
  List tvs;  // an empty array, never null, when nothing was found
  if (found) {
    for (const DiscoveredTV& tv : *found) tvs.push_back(toValue(tv));
  }
  app.emit("scanResult", Map{{"localIp", app.hostIP}, {"tvs", std::move(tvs)}});
}

boost::asio::awaitable<void> handleConnect(App& app, CommandArgs args) {
  const std::string address(trimSpace(argument(args, "ip")));
  auto tv = co_await connectAndReadDUID(address);
  if (!tv) {
    const auto explained = explainConnectFailure(tv.error().cause, app.hostIP);
    app.emit("tvConnected", Map{{"ok", false},
                                {"ip", address},
                                {"error", tv.error().message},
                                {"explanation", explained.explanation},
                                {"family", explained.family}});
    co_return;
  }
  app.emit("tvConnected",
           Map{{"ok", true}, {"ip", tv->IP}, {"banner", tv->Banner}, {"duid", tv->DUID}});
}

}  // namespace kivano
