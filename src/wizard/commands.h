// The wizard's commands: its scan, connect and watch (the install command is handleInstall, in
// install/install.h), and the route table that serves them all. Each gets the request body as a
// table of texts and reports only through events; the guard has already answered 204 when a
// command runs, on a task of its own.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <vector>

#include "run/app.h"
#include "run/command_args.h"
#include "wizard/server.h"

namespace kivano {

boost::asio::awaitable<void> handleScan(App& app, CommandArgs args);     // emits "scanResult"
boost::asio::awaitable<void> handleConnect(App& app, CommandArgs args);  // emits "tvConnected"
// Watches the TV at "ip" ("" ends a watch) until it is ready: emits "tvState" each time its state
// changes. Ends after 10 minutes, when another watch starts and when no page is open.
boost::asio::awaitable<void> handleWatch(App& app, CommandArgs args);

// "/api/scan", "/api/connect", "/api/install", "/api/cancel", "/api/signin/reopen" and
// "/api/watch" with their handlers; every command but a watch ends the running watch.
std::vector<CommandRoute> wizardCommands();

}  // namespace kivano
