// Time from the browser's return to the sign-in callback until "installSuccess", against the
// fake TV and the local certificate service, split by the install's own progress events:
// hand-over (listener pause and wake-up), key generation with the certificate request text,
// the certificate service round trip, re-signing, and the TV step (push, install, launch).
// Binds the wizard, sign-in and SDB ports: run it alone.
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "support/install_harness.h"

using namespace std::chrono_literals;
using kivano::test::InstallHarness;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  InstallHarness harness;
  harness.startWizard();
  const std::string duid = harness.connectTV();
  std::printf("%-4s %10s %10s %10s %10s %10s %10s\n", "run", "handover", "key+csr", "cert",
              "resign", "tv", "total");
  for (int run = 1; run <= runs; ++run) {
    if (harness.postInstall(InstallHarness::kTvAddress, duid) != 204) return 1;
    auto first = harness.nextEvent(5s);  // "auth"
    if (!first || !harness.waitForSignInPage(5s)) return 1;
    const auto callback = Clock::now();
    harness.returnFromSignIn();
    auto events = harness.eventsUntilOutcome(60s);
    if (events.empty() || events.back().name != "installSuccess") {
      std::fprintf(stderr, "install %d did not succeed\n", run);
      return 1;
    }
    std::map<std::string, Clock::time_point> firstSeen;
    for (const auto& e : events) {
      if (e.name != "installProgress") continue;
      firstSeen.try_emplace(std::string(e.payload.at("stage").as_string()), e.at);
    }
    const auto done = events.back().at;
    std::printf("%-4d %10.1f %10.1f %10.1f %10.1f %10.1f %10.1f\n", run,
                ms(firstSeen["cert_csr"] - callback),
                ms(firstSeen["cert_request"] - firstSeen["cert_csr"]),
                ms(firstSeen["sign_wgt"] - firstSeen["cert_request"]),
                ms(firstSeen["connect"] - firstSeen["sign_wgt"]), ms(done - firstSeen["connect"]),
                ms(done - callback));
  }
  std::printf("milliseconds; handover includes the listener's fixed 300 ms pause\n");
  return 0;
}
