/*
 * Holds the changing state of a run behind a single mutex. Events enter through emit,
 * emitInstallEvent or progress and meet in publish, which logs them, keeps the latest install
 * event and offers each to the subscribed queues. Installs, sign-in waits and watches appear here
 * only as flags, a callback and numbers; their tasks run elsewhere.
 */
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

// Members initialise in declaration order, so hostIP is filled before listAddresses; fixedAddress
// must read this->hostIP because the parameter has been moved from by then.
App::App(boost::asio::any_io_executor executor, std::string token, std::string hostIP,
         AddressLister listAddresses)
    : executor(std::move(executor)),
      token(std::move(token)),
      hostIP(std::move(hostIP)),
      listAddresses(listAddresses ? std::move(listAddresses) : fixedAddress(this->hostIP)),
      lastSeen_(Clock::now()) {}

std::optional<Event> App::subscribe(std::shared_ptr<EventQueue> queue) {
  std::lock_guard lock(mu_);
  clients_.insert(std::move(queue));
  return installEventToReplay(Clock::now());
}

void App::unsubscribe(const std::shared_ptr<EventQueue>& queue, Clock::time_point endedAt) {
  std::lock_guard lock(mu_);
  clients_.erase(queue);
  // Moves even while other streams stay open, so it means absence only when openStreams is 0.
  lastSeen_ = endedAt;
}

App::Attendance App::attendance() const {
  std::lock_guard lock(mu_);
  return {clients_.size(), installing_, lastSeen_};
}

bool App::tryStartInstall() {
  std::lock_guard lock(mu_);
  if (installing_) return false;
  installing_ = true;
  return true;
}

void App::endInstall() {
  std::lock_guard lock(mu_);
  installing_ = false;
}

void App::beginSignInWait(std::function<void()> cancel) {
  std::lock_guard lock(mu_);
  waitingSignIn_ = WaitingSignIn{std::move(cancel)};
}

void App::endSignInWait() {
  std::lock_guard lock(mu_);
  waitingSignIn_.reset();
}

bool App::signInWaiting() const {
  std::lock_guard lock(mu_);
  return waitingSignIn_.has_value();
}

void App::cancelSignIn() {
  std::function<void()> cancel;
  {
    std::lock_guard lock(mu_);
    // Copied, not moved: the wait stays registered until endSignInWait, and the mutex is not
    // recursive, so a cancel that calls back into this class needs it released.
    if (waitingSignIn_) cancel = waitingSignIn_->cancel;
  }
  // Outside the lock: the cancel stops the sign-in listener.
  if (cancel) cancel();
}

std::uint64_t App::startWatch() {
  std::lock_guard lock(mu_);
  return ++latestWatch_;
}

void App::endWatch() {
  std::lock_guard lock(mu_);
  // Uses up a number no watch holds: after startWatch returned 2, this makes it 3, and
  // watchGoesOn(2) turns false at its next call.
  ++latestWatch_;
}

bool App::watchGoesOn(std::uint64_t watch) {
  std::lock_guard lock(mu_);
  return watch == latestWatch_ && !clients_.empty();
}

void App::rememberTv(const DiscoveredTV& tv) {
  std::lock_guard lock(mu_);
  tvsSeen_.insert_or_assign(tv.IP, tv);
}

std::optional<DiscoveredTV> App::tvSeen(const std::string& ip) const {
  std::lock_guard lock(mu_);
  auto seen = tvsSeen_.find(ip);
  if (seen == tvsSeen_.end()) return std::nullopt;
  return seen->second;
}

void App::publish(std::string_view name, Value payload, bool installEvent) {
  // Has to run before payload is moved into the event below.
  logLine("event " + std::string(name) + " " + toText(payload));
  Event event{std::string(name), std::make_shared<const Value>(std::move(payload))};
  std::lock_guard lock(mu_);
  // Kept and sent in one holding of mu_, so a new stream gets it either replayed or queued.
  if (installEvent) {
    latestInstallEvent_ = event;
    latestInstallEventAt_ = Clock::now();
  }
  for (const auto& queue : clients_) {
    // A full queue drops the event for that subscriber only.
    (void)queue->try_send(boost::system::error_code{}, event);
  }
}

std::optional<Event> App::installEventToReplay(Clock::time_point now) const {
  if (!latestInstallEvent_) return std::nullopt;
  // Age counts from the latest install event, not from endInstall: once no install runs, an event
  // 119 seconds old is replayed and one 121 seconds old is not.
  if (!installing_ && now - latestInstallEventAt_ > kReplayAfterInstall) return std::nullopt;
  return latestInstallEvent_;
}

void App::progress(const std::string& stage, int percent, const std::string& message) {
  emitInstallEvent(events::InstallProgress{.stage = stage, .percent = percent, .message = message});
}

}  // namespace kivano
