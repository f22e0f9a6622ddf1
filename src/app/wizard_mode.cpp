#include "app/wizard_mode.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "install/install.h"
#include "platform/browser.h"
#include "platform/listen.h"
#include "platform/log.h"
#include "platform/net_address.h"
#include "run/app.h"
#include "wizard/event_stream.h"
#include "wizard/server.h"

namespace kivano {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

const std::string kWizardUrl = "http://127.0.0.1:" + std::to_string(kWizardPort) + "/";
constexpr auto kBrowserDelay = std::chrono::milliseconds(300);

// Listens on 127.0.0.1:47940, claimed exclusively so that a second copy cannot bind it too.
bool claimWizardAddress(tcp::acceptor& acceptor) {
  const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), kWizardPort);
  return !listenExclusively(acceptor, endpoint);
}

asio::awaitable<void> openBrowserSoon() {
  asio::steady_timer delay(co_await asio::this_coro::executor, kBrowserDelay);
  co_await delay.async_wait(asio::use_awaitable);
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

  app = std::make_unique<App>(io.get_executor(), randomToken(), localIPv4(), listLocalAddresses);
  logLine("Kivano TV Kurulum started, host IP " + app->hostIP);

  asio::co_spawn(io, exitWhenAbandoned(*app), asio::detached);
  asio::co_spawn(io, openBrowserSoon(), asio::detached);

  int exitCode = 1;
  asio::co_spawn(io, serveWizard(*app, acceptor, wizardCommands()),
                 [&](std::exception_ptr failure, boost::system::error_code ec) {
                   std::string reason = ec.message();
                   if (failure) {
                     try {
                       std::rethrow_exception(failure);
                     } catch (const std::exception& e) {
                       reason = e.what();
                     }
                   }
                   logLine(reason);
                   exitCode = 1;
                   io.stop();
                 });
  io.run();
  // The server stopped: key generation or re-signing still running must not hand its result to
  // a context or a record that are gone.
  finishCpuWork();
  return exitCode;
}

}  // namespace kivano
