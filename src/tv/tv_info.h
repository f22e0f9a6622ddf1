// What a Samsung TV says of itself to any computer of its network: the JSON answer of its
// information service (GET /api/v2/ on port 8001, or on 8002 over TLS). Every value there is a
// text and any of them may be missing or of another type; the developer fields are hints that
// may be stale (a TV takes a changed Developer mode only after it was unplugged). Pure code: no
// networking headers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivano {

enum class DeveloperMode { unknown, on, off };

struct TvInfo {
  std::string name;       // device.name, else the top level's name; cleaned (cleanInfoText)
  std::string modelName;  // device.modelName ("UE55AU7000UXTK"), cleaned
  int modelYear = 0;      // device.model's two leading digits ("21_NIKEM_UHD" → 2021); 0: unknown
  DeveloperMode developerMode = DeveloperMode::unknown;  // device.developerMode "1" on, "0" off
  std::string developerIP;  // device.developerIP when it is a dotted IPv4 address, else empty
  std::string powerState;   // device.PowerState ("on", "standby"), cleaned; may be empty
  // The answer says it is a Samsung TV: type "Samsung SmartTV" (top level or device) or
  // device.OS "Tizen". Anything else that answers is no TV of ours.
  bool samsungTV = false;
};

// The information in an answer's body; none when the body is not one JSON object.
std::optional<TvInfo> parseTvInfo(std::string_view body);

// A text as the page may show it: control characters removed (C0, DEL, C1 and the marks,
// embeddings and isolates that reorder text), cut at 64 characters (never inside one); each
// piece that is not UTF-8 becomes one U+FFFD. Nothing else changes: markup stays text for the page
// to escape.
std::string cleanInfoText(std::string_view text);

// The information in one line for the log: "name \"Salon TV\", model UE55AU7000UXTK (2021),
// Samsung TV, developer mode on for 192.168.1.10, power on". Missing fields are left out.
std::string describeTvInfo(const TvInfo& info);

}  // namespace kivano
