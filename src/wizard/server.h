// The wizard's HTTP server on 127.0.0.1:47940: the page and its assets, the event stream, the
// product's name at /api/about, the token-guarded command endpoints it is given (the wizard's own
// are in commands.h) and the log file for the user to save (GET /api/log, with the token too).
// Requests whose Host is not this server's own name are refused, so a web page elsewhere cannot
// read the token through DNS rebinding; every answer forbids framing, so another site cannot lay
// the wizard under its own page and steal clicks. Every connection but an event stream has
// deadlines.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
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

// How long a connection may take; an event stream has no limit, it lives as long as its page.
struct ConnectionLimits {
  // From the moment the server waits for a request (also on an idle kept-alive connection) until
  // its header and the body the handler reads are in.
  std::chrono::steady_clock::duration request = std::chrono::seconds(30);
  // To send one response.
  std::chrono::steady_clock::duration response = std::chrono::seconds(30);
};

// Serves on the listening acceptor until accepting fails for good; returns that error.
boost::asio::awaitable<boost::system::error_code> serveWizard(
    App& app, boost::asio::ip::tcp::acceptor& acceptor, std::vector<CommandRoute> commands,
    ConnectionLimits limits = {});

// Decodes a command body into the command's table: the members of one JSON object; members that
// are not text read as empty; anything that is not a JSON object gives an empty table.
CommandArgs decodeCommandArgs(std::string_view body);

}  // namespace kivano
