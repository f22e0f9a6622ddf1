// The application record: one per wizard process, shared by every handler and task. It holds
// the command token, the host address and where this computer's addresses come from (fixed for
// the run, read without a lock), and behind its own lock the open event streams, when the last
// one ended, whether an install runs and whether its sign-in waits, which TV watch runs, the
// latest install event and the TVs found ready. Every method takes the lock itself and does nothing
// blocking while it holds it; publishing an event never waits.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/json_text.h"
#include "base/records.h"
#include "platform/local_addresses.h"
#include "run/event_value.h"
#include "run/events.h"

namespace kivano {

struct Event {
  std::string name;
  std::shared_ptr<const Value> payload;  // one value shared by every subscriber, never changed
};

// One open event stream's queue: room for 32 events; publishing never waits.
using EventQueue =
    boost::asio::experimental::concurrent_channel<void(boost::system::error_code, Event)>;
inline constexpr std::size_t kQueueRoom = 32;

// Reads this computer's addresses, ranked; called again for every scan, connect and page.
using AddressLister = std::function<LocalAddresses()>;

class App {
 public:
  using Clock = std::chrono::steady_clock;

  // Without a lister, `hostIP` alone is this computer's address for the whole run.
  App(boost::asio::any_io_executor executor, std::string token, std::string hostIP,
      AddressLister listAddresses = {});

  const boost::asio::any_io_executor executor;  // the wizard's I/O context
  const std::string token;                      // 32 lowercase hex characters, fixed for the run
  const std::string hostIP;                     // dotted private IPv4 address at start-up, or empty
  const AddressLister listAddresses;            // safe from any task

  // An event stream opens: its queue receives every event from now on. Returns the latest install
  // event while an install runs and for 2 minutes after it ended, for the stream to send first
  // (a page whose stream reconnected learns where the install stands); taken in the same holding
  // of the lock as the queue is added, so the stream gets each install event either replayed or
  // queued, never neither.
  std::optional<Event> subscribe(std::shared_ptr<EventQueue> queue);
  // The stream ended at `endedAt`: its queue receives nothing more, and the abandonment clock
  // starts there.
  void unsubscribe(const std::shared_ptr<EventQueue>& queue,
                   Clock::time_point endedAt = Clock::now());

  // What the abandonment watcher judges, read at one moment.
  struct Attendance {
    std::size_t openStreams = 0;
    bool installing = false;
    Clock::time_point lastSeen;  // the start of the run, then when the last stream ended
  };
  Attendance attendance() const;

  // One install at a time: true when none ran, and this one runs now until endInstall.
  bool tryStartInstall();
  void endInstall();

  // While the running install waits for the user's sign-in it says how that wait is cancelled;
  // `cancel` is called on the wizard's I/O context, outside the lock.
  void beginSignInWait(std::function<void()> cancel);
  void endSignInWait();
  bool signInWaiting() const;
  // Cancels the waiting sign-in; nothing when none waits.
  void cancelSignIn();

  // One watch at a time: starting one ends the one before. Each watch gets a number and goes on
  // while it is the latest one and a page is open.
  std::uint64_t startWatch();
  void endWatch();
  bool watchGoesOn(std::uint64_t watch);

  // The TVs this run found ready (by a scan, a connect or the watch), by address, with what they
  // said of themselves: an install reads there whether its TV can take the package at all. A TV
  // found again replaces what was known of it.
  void rememberTv(const DiscoveredTV& tv);
  std::optional<DiscoveredTV> tvSeen(const std::string& ip) const;

  // Publishes one event to every open stream without waiting; logs "event NAME %v" first.
  template <events::ServerEvent E>
  void emit(const E& event) {
    publish(E::kName, payloadOf(event), false);
  }

  // emit for the events of an accepted install; the latest one is kept for new streams.
  template <events::InstallEvent E>
  void emitInstallEvent(const E& event) {
    publish(E::kName, payloadOf(event), true);
  }

  // Publishes one "installProgress" event; the install's progress callback.
  void progress(const std::string& stage, int percent, const std::string& message);

 private:
  void publish(std::string_view name, Value payload, bool installEvent);
  std::optional<Event> installEventToReplay(Clock::time_point now) const;  // with mu_ held

  mutable std::mutex mu_;
  std::set<std::shared_ptr<EventQueue>> clients_;  // guarded by mu_
  Clock::time_point lastSeen_;                     // guarded by mu_
  bool installing_ = false;                        // guarded by mu_
  // Set while the install waits for the sign-in: how the user's "Vazgeç" ends that wait.
  struct WaitingSignIn {
    std::function<void()> cancel;
  };
  std::optional<WaitingSignIn> waitingSignIn_;   // guarded by mu_
  std::uint64_t latestWatch_ = 0;                // guarded by mu_
  std::optional<Event> latestInstallEvent_;      // guarded by mu_
  Clock::time_point latestInstallEventAt_;       // guarded by mu_
  std::map<std::string, DiscoveredTV> tvsSeen_;  // guarded by mu_
};

}  // namespace kivano
