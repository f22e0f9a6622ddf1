#include "app/wizard_mode.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdio>
#include <cstdlib>

#include "platform/await.h"
#include "platform/browser.h"
#include "platform/cpu_pool.h"
#include "platform/listen.h"
#include "platform/log.h"
#include "platform/net_address.h"
#include "platform/system_info.h"
#include "run/app.h"
#include "wizard/event_stream.h"
#include "wizard/server.h"

namespace kivano {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

const std::string kWizardUrl = "http://127.0.0.1:" + std::to_string(kWizardPort) + "/";
constexpr auto kBrowserDelay = std::chrono::milliseconds(300);
// A key or a package being made when the wizard ends is waited for this long at most.
constexpr auto kCpuWorkWait = std::chrono::seconds(10);

// Listens on 127.0.0.1:47940, claimed exclusively so that a second copy cannot bind it too.
bool claimWizardAddress(tcp::acceptor& acceptor) {
  const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), kWizardPort);
  return !listenExclusively(acceptor, endpoint);
}

asio::awaitable<void> openBrowserSoon() {
  co_await sleepFor(kBrowserDelay);
  openBrowser(kWizardUrl);
}

}  // namespace

int runWizard() {
  // The record outlives the I/O context: tasks still waiting there refer to it until the context
  // destroys them.
  std::unique_ptr<App> app;
  asio::io_context io;

  // Claim the port before the log file is opened: a second start must not empty the log of the
  // copy that is running.
  tcp::acceptor acceptor(io);
  if (!claimWizardAddress(acceptor)) {
    openBrowser(kWizardUrl);
    return 0;
  }
  setupLog();

  std::string running = "Kivano TV Kurulum ";
  running.append(KIVANO_VERSION).append(" on ").append(systemDescription());
  logLine(running);
  app = std::make_unique<App>(io.get_executor(), randomToken(), localIPv4(), listLocalAddresses);
  logLine("Kivano TV Kurulum started, host IP " + app->hostIP);
  logLine("this computer's addresses: " + describeAddresses(app->listAddresses()));

  // The process ends in one of two ways, both here: the page was gone long enough (exit code 0),
  // or the server stopped with an error (exit code 1).
  int exitCode = 1;
  asio::co_spawn(io, waitUntilAbandoned(*app), [&](std::exception_ptr failure) {
    if (failure) logException("abandonment watcher failed: ", failure);
    exitCode = failure ? 1 : 0;
    io.stop();
  });
  asio::co_spawn(io, openBrowserSoon(), asio::detached);
  asio::co_spawn(io, serveWizard(*app, acceptor, wizardCommands()),
                 [&](std::exception_ptr failure, boost::system::error_code ec) {
                   if (failure) {
                     logException("", failure);
                   } else {
                     logLine(ec.message());
                   }
                   exitCode = 1;
                   io.stop();
                 });
  io.run();
  // Key generation or re-signing still running must not hand its result to a context or a
  // record that are gone: wait for it, for a while. Work that does not end in time is left
  // behind with the whole process; nothing of it is saved anywhere.
  if (!finishCpuWork(kCpuWorkWait)) {
    logLine("work on the CPU pool did not end in time; leaving without it");
    std::fflush(nullptr);
    std::_Exit(exitCode);
  }
  return exitCode;
}

}  // namespace kivano
