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
#include "platform/user_notice.h"
#include "run/app.h"
#include "wizard/about.h"
#include "wizard/commands.h"
#include "wizard/event_stream.h"
#include "wizard/server.h"
#include "words/start_up_notice.h"

namespace kivano {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

const tcp::endpoint kWizardEndpoint(asio::ip::make_address_v4("127.0.0.1"), kWizardPort);
const std::string kWizardUrl = "http://127.0.0.1:" + std::to_string(kWizardPort) + "/";
constexpr auto kWizardPageDelay = std::chrono::milliseconds(300);
// How long the program holding the wizard's port has to say that it is our running copy.
constexpr auto kHolderAnswerWait = std::chrono::seconds(3);
// A key or a package being made when the wizard ends is waited for this long at most.
constexpr auto kCpuWorkWait = std::chrono::seconds(10);

// Listens on 127.0.0.1:47940, claimed exclusively so that a second copy cannot bind it too.
bool claimWizardAddress(tcp::acceptor& acceptor) {
  return !listenExclusively(acceptor, kWizardEndpoint);
}

// Whether what holds the wizard's port is a running copy of this program, asked on an I/O
// context of its own before anything else runs.
bool runningCopyHoldsThePort() {
  asio::io_context io;
  bool ours = false;
  asio::co_spawn(io, answersAsOurWizard(kWizardEndpoint, kHolderAnswerWait),
                 [&](std::exception_ptr failure, bool answer) { ours = !failure && answer; });
  io.run();
  return ours;
}

asio::awaitable<void> openBrowserSoon() {
  co_await sleepFor(kWizardPageDelay);
  openBrowser(kWizardUrl);
}

}  // namespace

int runWizard() {
  // The record outlives the I/O context: tasks still waiting there refer to it until the context
  // destroys them.
  std::unique_ptr<App> app;
  asio::io_context io;

  // Claim the port before the log file is opened: a second start must not empty the log of the
  // copy that is running. A port held by another program is no copy to hand off to: the browser
  // would show that program's page and the user would hear nothing from us.
  tcp::acceptor acceptor(io);
  if (!claimWizardAddress(acceptor)) {
    if (runningCopyHoldsThePort()) {
      openBrowser(kWizardUrl);
      return 0;
    }
    logLine("port " + std::to_string(kWizardPort) +
            " is held by a program that is not Kivano TV Kurulum; not starting");
    tellUser(portHeldNotice(kWizardPort));
    return 1;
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
