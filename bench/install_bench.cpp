// Time from the browser's return to the sign-in callback until "installSuccess", with the RSA key
// made after the sign-in (as the program once did) and from the start of the install, side by
// side. The install runs in this process on the full-size demo package, against an in-process
// fake TV and the local certificate service; the user stays on the sign-in page for a while, as
// a person typing a password would. Each row is split by the install's own progress events:
// hand-over (listener pause and wake-up), the key with the certificate request text, the
// certificate service round trip, re-signing, and the TV step (push, install, launch).
// Binds the sign-in and SDB ports: run it alone (or in a network namespace of its own).
//
//   install_bench [RUNS [SIGN_IN_MS]]      (defaults: 5 runs of each, 2000 ms on the page)
#include <stdlib.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "install/install.h"
#include "support/fake_tv.h"
#include "support/http_client.h"
#include "support/https_test_server.h"
#include "support/process.h"
#include "support/test_ca.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace asio = boost::asio;

namespace {

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Seen {
  std::string name;  // event name, or the stage of an "installProgress"
  Clock::time_point at;
};

// Events as the bench thread finds them, polled every millisecond.
std::vector<Seen> eventsUntilOutcome(kivano::EventQueue& queue, Clock::duration limit) {
  std::vector<Seen> seen;
  for (auto end = Clock::now() + limit; Clock::now() < end;) {
    kivano::Event event;
    if (!queue.try_receive([&](auto, kivano::Event e) { event = std::move(e); })) {
      std::this_thread::sleep_for(1ms);
      continue;
    }
    const auto at = Clock::now();
    if (event.name == "installProgress") {
      const auto& payload = std::get<kivano::Map>(event.payload->data());
      seen.push_back({std::get<std::string>(payload.at("stage").data()), at});
    } else {
      seen.push_back({event.name, at});
      if (event.name == "installSuccess" || event.name == "installError") break;
    }
  }
  return seen;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  const auto onPage = std::chrono::milliseconds(argc > 2 ? std::atoi(argv[2]) : 2000);

  kivano::test::TestCa ca;
  kivano::test::HttpsTestServer certService(ca.issueServerCertificate(),
                                            kivano::test::issuingHandler(ca));
  kivano::test::FakeBrowser browser;
  kivano::test::TempDir work;
  kivano::test::FakeTV tv;
  ::setenv("PATH", browser.pathVariable().c_str(), 1);
  ::setenv("KIVANO_ACCOUNT_HOST", "account.example.invalid", 1);  // never dialled
  ::setenv("KIVANO_CERT_HOST", certService.hostPort().c_str(), 1);
  ::setenv("SSL_CERT_FILE", ca.writeCertificate(work.path()).string().c_str(), 1);

  asio::io_context io;
  auto keepRunning = asio::make_work_guard(io);
  std::thread ioThread([&] { io.run(); });
  kivano::App app(io.get_executor(), std::string(32, 'a'), "");
  auto queue = std::make_shared<kivano::EventQueue>(io, 1024);
  app.subscribe(queue);

  const std::map<kivano::KeyStart, const char*> names = {
      {kivano::KeyStart::afterSignIn, "after sign-in"},
      {kivano::KeyStart::withInstall, "during sign-in"}};
  std::map<kivano::KeyStart, std::vector<double>> totals;
  std::printf("%d installs each, %lld ms on the sign-in page, full-size package\n", runs,
              static_cast<long long>(onPage.count()));
  std::printf("%-4s %-15s %9s %9s %9s %9s %9s %9s\n", "run", "key made", "handover", "key+csr",
              "cert", "resign", "tv", "total");
  for (int run = 1; run <= runs; ++run) {
    // Alternated, so that a busy spell on the machine hits both alike.
    for (auto keyStart : {kivano::KeyStart::afterSignIn, kivano::KeyStart::withInstall}) {
      const auto pagesBefore = browser.urls().size();
      asio::co_spawn(io,
                     kivano::runInstallCommand(app, {{"ip", tv.address()}, {"duid", "D1"}},
                                               kivano::kSignInWait, keyStart),
                     asio::detached);
      for (int i = 0; i < 500 && browser.urls().size() == pagesBefore; ++i) {
        std::this_thread::sleep_for(10ms);
      }
      std::this_thread::sleep_for(onPage);
      kivano::test::HttpRequest callback;
      callback.target = "/signin/callback?access_token=at&userId=uid&inputEmailID=a%40b.example";
      callback.headers = {{"Host", "localhost:4794"}};
      callback.port = 4794;
      const auto returned = Clock::now();
      if (kivano::test::httpRequest(callback).status != 200) {
        std::fprintf(stderr, "the sign-in listener did not answer\n");
        return 1;
      }
      auto events = eventsUntilOutcome(*queue, 60s);
      if (events.empty() || events.back().name != "installSuccess") {
        std::fprintf(stderr, "install %d did not succeed\n", run);
        return 1;
      }
      std::map<std::string, Clock::time_point> first;
      for (const auto& e : events) first.try_emplace(e.name, e.at);
      const auto done = events.back().at;
      totals[keyStart].push_back(ms(done - returned));
      std::printf("%-4d %-15s %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f\n", run, names.at(keyStart),
                  ms(first["cert_csr"] - returned), ms(first["cert_request"] - first["cert_csr"]),
                  ms(first["sign_wgt"] - first["cert_request"]),
                  ms(first["connect"] - first["sign_wgt"]), ms(done - first["connect"]),
                  ms(done - returned));
    }
  }
  std::printf("milliseconds; handover includes the listener's fixed 300 ms pause\n");
  std::printf(
      "median, sign-in callback to installSuccess: key made after sign-in %.1f ms, "
      "during sign-in %.1f ms\n",
      median(totals[kivano::KeyStart::afterSignIn]), median(totals[kivano::KeyStart::withInstall]));
  keepRunning.reset();
  io.stop();
  ioThread.join();
  return 0;
}
