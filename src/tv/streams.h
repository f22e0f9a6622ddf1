// The one table of local stream ids of the TV link and the service each stream opens. Every
// stream on one connection has its own id; ids 1 to 4 belong to the identification connection,
// 10 to 30 to the install connection, and both read the capability list on 5 (6 when it is read
// once more). A read tried once more takes ids of its own, so that nothing the TV still sends on
// the first stream is taken for the second's.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/assets.h"

namespace kivano {

inline constexpr std::uint32_t kGetDuidStream = 1;
inline constexpr std::string_view kGetDuidService = "shell:0 getduid";
inline constexpr std::uint32_t kDuidGadgetStream = 2;
inline constexpr std::string_view kDuidGadgetService =
    "shell:/opt/etc/duid-gadget 2.0 2> /dev/null";
// The DUID read once more, when the first read brought nothing.
inline constexpr std::uint32_t kGetDuidAgainStream = 3;
inline constexpr std::uint32_t kDuidGadgetAgainStream = 4;

inline constexpr std::uint32_t kCapabilityStream = 5;
inline constexpr std::uint32_t kCapabilityAgainStream = 6;
inline constexpr std::string_view kCapabilityService = "capability:";
inline constexpr std::uint32_t kSyncStream = 10;
inline constexpr std::string_view kSyncService = "sync:";
inline constexpr std::uint32_t kInstallStream = 20;
inline constexpr std::uint32_t kUninstallStream = 21;
inline constexpr std::uint32_t kReinstallStream = 22;
inline constexpr std::uint32_t kLaunchStream = 30;

// Shell commands; each runs as the service "shell:" followed by the command.
inline constexpr std::string_view kInstallCommand = "0 vd_appinstall KivanoSgTV.KivanoSamsung ";
inline constexpr std::string_view kUninstallCommand = "0 vd_appuninstall KivanoSgTV.KivanoSamsung";
inline constexpr std::string_view kLaunchCommand = "0 was_execute KivanoSgTV.KivanoSamsung";
// Written out as the TV reads them; each names the app of the embedded package.
static_assert(kInstallCommand.ends_with(' ') &&
              kInstallCommand.substr(0, kInstallCommand.size() - 1).ends_with(kAppId));
static_assert(kUninstallCommand.ends_with(kAppId) && kLaunchCommand.ends_with(kAppId));

}  // namespace kivano
