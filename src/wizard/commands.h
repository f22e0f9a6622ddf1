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
// Watches the TV at "ip" ("" ends a watch) until it is ready: emits "tvState" each time its state
// changes. Ends after 10 minutes, when another watch starts and when no page is open.
boost::asio::awaitable<void> handleWatch(App& app, CommandArgs args);

}  // namespace kivano
