// The application record: one per wizard process, shared by every handler and task. It holds
// the command token, the host address and where this computer's addresses come from, the event
// subscribers, the state that the abandonment watcher reads, the running install's and which TV
// watch runs. `mu` guards clients, lastSeen, installing, cancelSignIn, the watch and the latest
// install event; nothing blocking happens while it is held.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "base/json_text.h"
#include "platform/local_addresses.h"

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

struct App {
  // Without a lister, `hostIP` alone is this computer's address for the whole run.
  App(boost::asio::any_io_executor executor, std::string token, std::string hostIP,
      AddressLister listAddresses = {});

  boost::asio::any_io_executor executor;  // the wizard's I/O context
  const std::string token;                // 32 lowercase hex characters, fixed for the run
  const std::string hostIP;               // dotted private IPv4 address at start-up, or empty
  const AddressLister listAddresses;      // set once, never changed; safe from any task

  std::mutex mu;
  std::set<std::shared_ptr<EventQueue>> clients;   // guarded by mu
  std::chrono::steady_clock::time_point lastSeen;  // guarded by mu
  bool installing = false;                         // guarded by mu
  // Set by the install while it waits for the sign-in; called on the wizard's I/O context.
  std::function<void()> cancelSignIn;  // guarded by mu

  // One watch at a time: starting one ends the one before. Each watch gets a number and goes on
  // while it is the latest one and a page is open.
  std::uint64_t startWatch();
  void endWatch();
  bool watchGoesOn(std::uint64_t watch);

  // Publishes one event to every open stream without waiting; logs "event NAME %v" first.
  void emit(const std::string& name, Value payload);

  // emit for the events of an accepted install; the latest one is kept for new streams.
  void emitInstallEvent(const std::string& name, Value payload);

  // Publishes one "installProgress" event; the install's progress callback.
  void progress(const std::string& stage, int percent, const std::string& message);

  // The latest install event while an install runs and for 2 minutes after it ended, for a
  // stream that opens now: a page whose stream reconnected learns where the install stands.
  // Call with mu held.
  std::optional<Event> installEventToReplay(std::chrono::steady_clock::time_point now) const;

 private:
  void publish(const std::string& name, Value payload, bool installEvent);

  std::uint64_t latestWatch_ = 0;                               // guarded by mu
  std::optional<Event> latestInstallEvent_;                     // guarded by mu
  std::chrono::steady_clock::time_point latestInstallEventAt_;  // guarded by mu
};

}  // namespace kivano
