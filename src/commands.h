// The wizard's three commands. Each gets the request body as a table of texts (a member that is
// absent or not text reads as empty) and reports only through events; the guard has already
// answered 204 when a command runs, on a task of its own.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <map>
#include <string>

#include "app.h"

namespace kivano {

using CommandArgs = std::map<std::string, std::string, std::less<>>;

// Reads a member of the table, empty text when absent.
inline std::string argument(const CommandArgs& args, std::string_view key) {
  auto found = args.find(key);
  return found == args.end() ? std::string() : found->second;
}

boost::asio::awaitable<void> handleScan(App& app, CommandArgs args);     // emits "scanResult"
boost::asio::awaitable<void> handleConnect(App& app, CommandArgs args);  // emits "tvConnected"
boost::asio::awaitable<void> handleInstall(App& app, CommandArgs args);  // the whole install

}  // namespace kivano
