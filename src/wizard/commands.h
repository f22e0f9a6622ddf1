// The wizard's scan and connect commands (the install command is handleInstall, in
// install/install.h). Each gets the request body as a table of texts and reports only through
// events; the guard has already answered 204 when a command runs, on a task of its own.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "run/app.h"
#include "run/command_args.h"

namespace kivano {

boost::asio::awaitable<void> handleScan(App& app, CommandArgs args);     // emits "scanResult"
boost::asio::awaitable<void> handleConnect(App& app, CommandArgs args);  // emits "tvConnected"

}  // namespace kivano
