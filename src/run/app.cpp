#include "run/app.h"

#include "platform/log.h"

namespace kivano {

namespace {

constexpr auto kReplayAfterInstall = std::chrono::minutes(2);

// The start-up address as the one candidate, of an adapter nothing more is known of.
AddressLister fixedAddress(const std::string& hostIP) {
  LocalAddresses addresses;
  if (!hostIP.empty()) {
    LocalAddress address;
    address.ip = hostIP;
    addresses.ranked.push_back(address);
  }
  return [addresses] { return addresses; };
}

}  // namespace

App::App(boost::asio::any_io_executor executor, std::string token, std::string hostIP,
         AddressLister listAddresses)
    : executor(std::move(executor)),
      token(std::move(token)),
      hostIP(std::move(hostIP)),
      listAddresses(listAddresses ? std::move(listAddresses) : fixedAddress(this->hostIP)),
      lastSeen(std::chrono::steady_clock::now()) {}

std::uint64_t App::startWatch() {
  std::lock_guard lock(mu);
  return ++latestWatch_;
}

void App::endWatch() {
  std::lock_guard lock(mu);
  ++latestWatch_;
}

bool App::watchGoesOn(std::uint64_t watch) {
  std::lock_guard lock(mu);
  return watch == latestWatch_ && !clients.empty();
}

void App::emit(const std::string& name, Value payload) {
  publish(name, std::move(payload), false);
}

void App::emitInstallEvent(const std::string& name, Value payload) {
  publish(name, std::move(payload), true);
}

void App::publish(const std::string& name, Value payload, bool installEvent) {
  logLine("event " + name + " " + toText(payload));
  Event event{name, std::make_shared<const Value>(std::move(payload))};
  std::lock_guard lock(mu);
  // Kept and sent in one holding of mu, so a new stream gets it either replayed or queued.
  if (installEvent) {
    latestInstallEvent_ = event;
    latestInstallEventAt_ = std::chrono::steady_clock::now();
  }
  for (const auto& queue : clients) {
    // A full queue drops the event for that subscriber only.
    (void)queue->try_send(boost::system::error_code{}, event);
  }
}

std::optional<Event> App::installEventToReplay(std::chrono::steady_clock::time_point now) const {
  if (!latestInstallEvent_) return std::nullopt;
  if (!installing && now - latestInstallEventAt_ > kReplayAfterInstall) return std::nullopt;
  return latestInstallEvent_;
}

void App::progress(const std::string& stage, int percent, const std::string& message) {
  emitInstallEvent("installProgress",
                   Map{{"message", message}, {"percent", percent}, {"stage", stage}});
}

}  // namespace kivano
