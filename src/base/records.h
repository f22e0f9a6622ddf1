// Records that several subsystems share, and how they are written to JSON.
#pragma once

#include <functional>
#include <string>

#include "base/json_text.h"

namespace kivano {

// A TV found by the scan or reached by a connect. Written to JSON as {"ip","banner","duid"}.
struct DiscoveredTV {
  std::string IP;      // the address text exactly as the caller gave it
  std::string Banner;  // the cleaned banner of the TV's handshake
  std::string DUID;    // may be empty in scan results, never in a successful connect
  // This computer's address on the connection that identified the TV: the one the TV compares
  // with its Host PC IP.
  std::string LocalIP;
  // What the TV says of itself on its information service, where it answered: its name, model
  // and model year (0 when unknown).
  std::string Name;
  std::string ModelName;
  int ModelYear = 0;
  // Its platform (Tizen) version: as its capability list said it, else as its model year
  // suggests; empty when unknown.
  std::string PlatformVersion;
};

// Samsung account sign-in credentials. Never with an empty AccessToken or UserID.
struct SamsungAuth {
  std::string AccessToken;
  std::string UserID;
  std::string Email;
};

// Install progress: (stage, percent, message), called synchronously on the install's task.
using ProgressFn =
    std::function<void(const std::string& stage, int percent, const std::string& message)>;

// A discovered TV as written to JSON: {"ip", "banner", "duid"} in that order.
inline Value toValue(const DiscoveredTV& tv) {
  return Record{{{"ip", tv.IP}, {"banner", tv.Banner}, {"duid", tv.DUID}}};
}

// A model year as the page reads it: the year's digits, or empty when unknown.
inline std::string yearText(int year) {
  return year > 0 ? std::to_string(year) : std::string();
}

}  // namespace kivano
