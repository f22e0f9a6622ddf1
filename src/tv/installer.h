// The last leg of an install: one SDB connection to the TV that finds the tool directory, pushes
// the package there, runs the TV's installer (uninstalling and installing once more when the
// first run reports no success) and launches the app, reporting progress on the way.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/records.h"
#include "base/result.h"
#include "tv/link.h"

namespace kivano {

struct InstallRun {
  std::string output;  // the installer output of the last run; empty when installing never began
  std::optional<Error> error;
  std::string uninstallOutput;  // what the uninstall between the two runs printed, when it ran
  // The platform version the TV's capability list gave; empty when it gave none (or was not read).
  std::string platformVersion;
};

// Hears what the TV said of itself on the way (its banner, its capability list), for the log.
using NoteFn = std::function<void(const std::string&)>;

// Runs the whole install on the TV at `address`. The progress callback must be present; `note`
// may be empty.
boost::asio::awaitable<InstallRun> pushInstallAndLaunch(std::string address, std::string package,
                                                        ProgressFn progress, NoteFn note = {});

// Runs "shell:" + command on stream `localId`, reporting the installer's percentages through
// `progress` when given. Returns the output gathered, with the stream's error if it had one.
boost::asio::awaitable<ServiceOutput> runInstall(SdbConnection& connection, std::uint32_t localId,
                                                 std::string_view command,
                                                 const ProgressFn& progress);

}  // namespace kivano
