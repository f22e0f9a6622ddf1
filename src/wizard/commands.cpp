#include "wizard/commands.h"

#include <exception>
#include <optional>

#include "base/exception_text.h"
#include "base/records.h"
#include "platform/log.h"
#include "tv/failure_family.h"
#include "tv/identify.h"
#include "tv/scan.h"
#include "tv/text.h"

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

}  // namespace

boost::asio::awaitable<void> handleScan(App& app, CommandArgs) {
  List tvs;  // an empty array, never null, when nothing was found
  try {
    auto found = co_await scanSubnet(app.hostIP);
    if (found) {
      for (const DiscoveredTV& tv : *found) tvs.push_back(toValue(tv));
    }
  } catch (...) {
    tvs.clear();
    describeFailure("scan", std::current_exception());
  }
  app.emit("scanResult", Map{{"localIp", app.hostIP}, {"tvs", std::move(tvs)}});
}

boost::asio::awaitable<void> handleConnect(App& app, CommandArgs args) {
  const std::string address(trimSpace(argument(args, "ip")));
  std::optional<Result<DiscoveredTV>> tv;
  try {
    tv.emplace(co_await connectAndReadDUID(address));
  } catch (...) {
    tv.emplace(Error{"TV ile bağlantıda beklenmedik bir hata oluştu: " +
                     describeFailure("connect", std::current_exception())});
  }
  if (!*tv) {
    const auto explained = explainConnectFailure(tv->error().cause, app.hostIP);
    app.emit("tvConnected", Map{{"ok", false},
                                {"ip", address},
                                {"error", tv->error().message},
                                {"explanation", explained.explanation},
                                {"family", explained.family}});
    co_return;
  }
  const DiscoveredTV& found = tv->value();
  app.emit("tvConnected",
           Map{{"ok", true}, {"ip", found.IP}, {"banner", found.Banner}, {"duid", found.DUID}});
}

}  // namespace kivano
