// The wizard's HTTP server on 127.0.0.1:47940: the page and its assets, the event stream and the
// three token-guarded command endpoints. Requests whose Host is not this server's own name are
// refused, so a web page elsewhere cannot read the token through DNS rebinding.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <functional>
#include <string>
#include <vector>

#include "run/app.h"
#include "run/command_args.h"

namespace kivano {

inline constexpr unsigned short kWizardPort = 47940;

using CommandHandler = std::function<boost::asio::awaitable<void>(App&, CommandArgs)>;

struct CommandRoute {
  std::string path;  // matched exactly
  CommandHandler handler;
};

// "/api/scan", "/api/connect" and "/api/install" with their handlers.
std::vector<CommandRoute> wizardCommands();

// Serves on the listening acceptor until accepting fails for good; returns that error.
boost::asio::awaitable<boost::system::error_code> serveWizard(
    App& app, boost::asio::ip::tcp::acceptor& acceptor, std::vector<CommandRoute> commands);

// Decodes a command body into the command's table: the members of one JSON object; members that
// are not text read as empty; anything that is not a JSON object gives an empty table.
CommandArgs decodeCommandArgs(std::string_view body);

}  // namespace kivano
