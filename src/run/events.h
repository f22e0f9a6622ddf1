// The events the page receives, one plain struct per event with the members its payload carries,
// and the records they hold. Each member is described (Boost.Describe), so its JSON key is its
// own name and the one serialiser (run/event_value.h) writes every event alike: a key cannot be
// misspelt at one emit site only. Plain data (texts, numbers, lists of records); what the TV link
// and the install found is turned into them by the commands that emit them.
#pragma once

#include <boost/describe/class.hpp>
#include <boost/mp11/algorithm.hpp>
#include <boost/mp11/list.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivano::events {

// --- records inside a payload, written in declared order ---------------------------------------

// A TV as the page shows it and installs on it: a discovered TV's ip, banner, duid first, then
// the address the TV sees this computer by, what the TV says of itself, and whether it can take
// the package at all.
struct Tv {
  std::string ip;
  std::string banner;
  std::string duid;
  std::string localIp;
  std::string name;
  std::string modelName;
  std::string modelYear;  // the year's digits, or empty when unknown
  // Its platform version as its capability list said it, else as its model year suggests; empty
  // when unknown.
  std::string platformVersion;
  bool tooOld = false;  // the version is known and below what the package requires
};
BOOST_DESCRIBE_STRUCT(Tv, (),
                      (ip, banner, duid, localIp, name, modelName, modelYear, platformVersion,
                       tooOld))

// A device that accepted the scan's connection and then gave no identification.
struct UnidentifiedDevice {
  std::string ip;
  std::string localIp;
};
BOOST_DESCRIBE_STRUCT(UnidentifiedDevice, (), (ip, localIp))

// A TV that answered the scan but cannot be installed on yet, and the step it misses.
struct NotReadyTv {
  std::string ip;
  std::string localIp;
  std::string name;
  std::string modelName;
  std::string modelYear;
  std::string reason;  // wrongHost, notActive, devModeOff or unknown
  std::string developerIP;
  std::string platformVersion;  // as its model year suggests; empty when unknown
  bool tooOld = false;
};
BOOST_DESCRIBE_STRUCT(NotReadyTv, (),
                      (ip, localIp, name, modelName, modelYear, reason, developerIP,
                       platformVersion, tooOld))

// One of this computer's addresses, best first: the page shows the others beneath the one to type.
struct Address {
  std::string ip;
  std::string adapter;
  std::string kind;
};
BOOST_DESCRIBE_STRUCT(Address, (), (ip, adapter, kind))

// --- the events; payload members are written in ascending order of their keys ------------------

struct ScanResult {
  static constexpr std::string_view kName = "scanResult";
  std::vector<Address> addresses;
  std::string localIp;  // the address on the first installable TV's network, else the first
  std::vector<NotReadyTv> notReady;
  std::vector<Tv> tvs;  // an empty array, never null, when nothing was found
  std::vector<UnidentifiedDevice> unidentified;
};
BOOST_DESCRIBE_STRUCT(ScanResult, (), (addresses, localIp, notReady, tvs, unidentified))

// A connect that identified the TV: the TV itself and "ok" true.
struct TvConnected : Tv {
  static constexpr std::string_view kName = "tvConnected";
  bool ok = true;
};
BOOST_DESCRIBE_STRUCT(TvConnected, (Tv), (ok))

// The other form of "tvConnected": the connect failed, why, and what the TV said of itself.
struct TvNotConnected {
  static constexpr std::string_view kName = "tvConnected";
  bool ok = false;
  std::string ip;     // the requested address after trimming
  std::string error;  // the raw text, shown under "Ayrıntılar"
  std::string explanation;
  std::string family;
  std::string localIp;
  std::string reason;  // the state the TV is in when it answered and is not ready, else empty
  std::string name;
  std::string modelName;
  std::string developerIP;
  std::string modelYear;        // the year's digits, or empty when unknown
  std::string platformVersion;  // as its model year suggests; empty when unknown
  bool tooOld = false;
};
BOOST_DESCRIBE_STRUCT(TvNotConnected, (),
                      (ok, ip, error, explanation, family, localIp, reason, name, modelName,
                       developerIP, modelYear, platformVersion, tooOld))

// The watched TV's state changed; a ready TV adds what the install needs of it.
struct TvState {
  static constexpr std::string_view kName = "tvState";
  std::string ip;
  std::string state;
  std::string name;
  std::string modelName;
  std::string localIp;
  std::string developerIP;
  std::optional<std::string> banner;  // when ready
  std::optional<std::string> duid;    // when ready
  std::string modelYear;              // the year's digits, or empty when unknown
  // As a ready TV's capability list said it, else as its model year suggests; empty when unknown.
  std::string platformVersion;
  bool tooOld = false;
};
BOOST_DESCRIBE_STRUCT(TvState, (),
                      (ip, state, name, modelName, localIp, developerIP, banner, duid, modelYear,
                       platformVersion, tooOld))

struct InstallProgress {
  static constexpr std::string_view kName = "installProgress";
  std::string stage;
  int percent = 0;
  std::string message;
};
BOOST_DESCRIBE_STRUCT(InstallProgress, (), (stage, percent, message))

struct InstallError {
  static constexpr std::string_view kName = "installError";
  std::string stage;    // "validation" or "failed"
  std::string message;  // the raw text, shown under "Ayrıntılar"
  std::string explanation;
  std::string family;
};
BOOST_DESCRIBE_STRUCT(InstallError, (), (stage, message, explanation, family))

struct InstallSuccess {
  static constexpr std::string_view kName = "installSuccess";
  std::string ip;
  std::string duid;
  std::string appId;
  std::string validUntil;  // the distributor certificate's end of validity, YYYY-MM-DD, or empty
};
BOOST_DESCRIBE_STRUCT(InstallSuccess, (), (ip, duid, appId, validUntil))

// The install waits before it tries the TV step again, for `reason` ("clock_behind": the TV's
// clock is behind the permission's start and catches up by itself once the TV has set it from the
// network). The next try's own progress follows the wait; nothing else moves meanwhile.
struct InstallWaiting {
  static constexpr std::string_view kName = "installWaiting";
  std::string reason;
  int seconds = 0;  // how long this wait lasts
  int attempt = 0;  // the try of the TV step that follows it: 2 for the second
};
BOOST_DESCRIBE_STRUCT(InstallWaiting, (), (reason, seconds, attempt))

struct InstallCancelled {
  static constexpr std::string_view kName = "installCancelled";
  std::string ip;
  std::string duid;
};
BOOST_DESCRIBE_STRUCT(InstallCancelled, (), (ip, duid))

// Made by the bridge script in the page when the server refused its token; never sent by the
// server, listed so that the page's events are all in one place.
struct SessionExpired {
  static constexpr std::string_view kName = "sessionExpired";
};
BOOST_DESCRIBE_STRUCT(SessionExpired, (), ())

// --- the catalogue -----------------------------------------------------------------------------

// The events of an accepted install: the latest one is replayed to a stream that opens later.
using InstallEvents = boost::mp11::mp_list<InstallProgress, InstallError, InstallSuccess,
                                           InstallCancelled, InstallWaiting>;
// Every event the server sends.
using ServerEvents =
    boost::mp11::mp_append<boost::mp11::mp_list<ScanResult, TvConnected, TvNotConnected, TvState>,
                           InstallEvents>;
// Every event the page handles.
using PageEvents = boost::mp11::mp_push_back<ServerEvents, SessionExpired>;

template <class E>
concept ServerEvent = boost::mp11::mp_contains<ServerEvents, E>::value;
template <class E>
concept InstallEvent = boost::mp11::mp_contains<InstallEvents, E>::value;

}  // namespace kivano::events
