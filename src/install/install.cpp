#include "install/install.h"

#include <algorithm>
#include <array>
#include <boost/asio/this_coro.hpp>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/exception_text.h"
#include "base/progress_scale.h"
#include "base/trim_space.h"
#include "install/required_platform.h"
#include "platform/assets.h"
#include "platform/await.h"
#include "platform/browser.h"
#include "platform/cpu_pool.h"
#include "platform/handover.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "signin/callback_listener.h"
#include "signing/cert_service.h"
#include "signing/cert_validity.h"
#include "signing/csr.h"
#include "signing/rsa_key.h"
#include "signing/wgt_resign.h"
#include "tv/installer.h"
#include "tv/text.h"
#include "words/install_failure.h"
#include "words/sign_in_pages.h"

namespace kivano {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

constexpr auto kSignInPageDelay = 200ms;
constexpr auto kRetryPause = 3s;
constexpr int kKeyBits = 2048;

Result<PrivateKey> makeInstallKey() {
  return generateRsaKey(kKeyBits);
}

// The install's RSA key, made on the CPU pool from the start of the install, so that it is
// ready (or nearly) when the user comes back from signing in. The maker hands its one result over,
// also when it threw (out of memory, an OpenSSL failure raised as an exception), so the install
// never waits for a key that will not come; an install that ends before taking it simply drops
// it, and the key goes with the last reference.
std::shared_ptr<Handover<PrivateKey>> startKey(const asio::any_io_executor& executor,
                                               KeyMaker make) {
  return startHandover<PrivateKey>(
      executor, [make = std::move(make)]() -> asio::awaitable<Result<PrivateKey>> {
        std::exception_ptr failure;
        try {
          co_return co_await onCpuPool<Result<PrivateKey>>(make);
        } catch (...) {
          failure = std::current_exception();
        }
        logException("key generation failed: ", failure);
        co_return Error{keyNotMadeMessage(describeException(failure))};
      });
}

// The sign-in being awaited: the listener's wait runs on a task of its own and hands its one
// result over; the user's cancel and an install that leaves early stop it.
struct SignInWait {
  // Credentials taken by the listener or the user's cancel, whichever came first.
  std::shared_ptr<SignInDecision> decision = std::make_shared<SignInDecision>();
  std::shared_ptr<Handover<SamsungAuth>> credentials;
  bool cancelledByUser = false;
};

// Tells the wizard that the sign-in waits, with the user's cancel, and that it no longer does.
struct SignInWaiting {
  SignInWaiting(App& app, std::function<void()> cancel) : app(app) {
    app.beginSignInWait(std::move(cancel));
  }
  ~SignInWaiting() { app.endSignInWait(); }
  App& app;
};

// Opens the sign-in page in the browser and waits for the listener's credentials.
asio::awaitable<Result<SamsungAuth>> signIn(App& app, std::chrono::steady_clock::duration wait,
                                            InstallTrace& trace) {
  auto executor = co_await asio::this_coro::executor;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto pending = std::make_shared<SignInWait>();
  pending->credentials =
      startHandover<SamsungAuth>(executor, [decision = pending->decision, deadline] {
        return waitForSamsungAuth(deadline, signInPages(), decision);
      });
  // The user's cancel stops the listener, which frees its port at once. Once the listener took
  // credentials (and told the sign-in tab so) it comes too late: the install goes on, and the
  // page learns it from the next progress event.
  SignInWaiting waiting(app, [pending] {
    if (pending->credentials->ready() || pending->cancelledByUser) return;
    if (!pending->decision->close()) {
      logLine("cancel refused: the sign-in was already accepted");
      return;
    }
    pending->cancelledByUser = true;
    pending->credentials->stop();
  });

  // Leaving without credentials (this install's task is cancelled, or an exception) takes the
  // waiter and its listener along.
  struct StopWaiter {
    Handover<SamsungAuth>& credentials;
    ~StopWaiter() { credentials.stop(); }
  } stopWaiter{*pending->credentials};

  // The listener is up by now; the page opens even when it could not be.
  co_await sleepFor(kSignInPageDelay);
  if (!pending->cancelledByUser) openBrowser(signInPageAddress());

  // The listener ends its own wait at the deadline; this one ends only when the install does.
  Error leftEarly{"sign-in cancelled"};
  auto credentials =
      co_await pending->credentials->take(std::chrono::steady_clock::time_point::max(), leftEarly);
  if (pending->cancelledByUser) {
    trace.cancelled = true;
    co_return Error{"sign-in cancelled by the user"};
  }
  if (!credentials) {
    if (credentials.error().cause == ErrorCause::timedOut) {
      trace.stoppedAt = EarlyFailure::signInTimeout;
      co_return Error{"Samsung girişi " + std::to_string(kSignInWait.count()) +
                      " dakika içinde tamamlanmadı. Tekrar deneyin."};
    }
    // The listener fails only when it cannot open its port.
    trace.stoppedAt = EarlyFailure::signInPort;
    co_return credentials.error();
  }
  if (credentials->Email.empty()) {
    trace.stoppedAt = EarlyFailure::accountWithoutEmail;
    co_return Error{"Samsung hesabınızda kayıtlı bir e-posta adresi yok. " + accountHost() +
                    " adresinde hesabınıza bir e-posta ekleyip tekrar deneyin."};
  }
  co_return credentials;
}

using Clock = std::chrono::steady_clock;

// "12.345 s"
std::string secondsText(Clock::duration elapsed) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  std::string fraction = std::to_string(ms % 1000);
  fraction.insert(0, 3 - fraction.size(), '0');
  return std::to_string(ms / 1000) + "." + fraction + " s";
}

// Logs when each stage of the install starts and, when the next one starts or the install ends,
// how long it took.
void closeStage(InstallTrace& trace) {
  if (trace.stage.empty()) return;
  logLine("install stage " + trace.stage + " ended after " +
          secondsText(Clock::now() - trace.stageStarted));
  trace.stage.clear();
}
void enterStage(InstallTrace& trace, const std::string& stage) {
  if (stage == trace.stage) return;
  closeStage(trace);
  trace.stage = stage;
  trace.stageStarted = Clock::now();
  logLine("install stage " + stage + " started");
}

// The TV's output, line by line, when an attempt failed: what the TV said is the best clue to why.
// At most the last 200 lines, each after `prefix`.
void logTvOutput(const std::string& prefix, std::string_view output) {
  constexpr std::size_t kMostLines = 200;
  std::vector<std::string_view> lines;
  const std::string text = withoutZeroBytes(output);
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = trimSpace(rest.substr(0, end));
    if (!line.empty()) lines.push_back(line);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  if (lines.empty()) return;
  if (lines.size() > kMostLines) {
    logLine(prefix + "(" + std::to_string(lines.size() - kMostLines) + " earlier lines left out)");
  }
  for (std::size_t i = lines.size() > kMostLines ? lines.size() - kMostLines : 0; i < lines.size();
       ++i) {
    logLine(prefix + std::string(lines[i]));
  }
}

void logInstallerOutput(int attempt, const InstallRun& run) {
  const std::string number = std::to_string(attempt);
  logTvOutput("TV uninstall output, attempt " + number + ": ", run.uninstallOutput);
  logTvOutput("TV installer output, attempt " + number + ": ", run.output);
}

// Until when the certificate holds, YYYY-MM-DD; empty when it cannot be read.
std::string endOfValidity(const std::string& certificate) {
  auto endDate = certificateEndDate(certificate);
  if (!endDate) {
    logLine("distributor certificate: " + endDate.error().message);
    return {};
  }
  logLine("distributor certificate valid until " + endDate.value());
  return endDate.value();
}

// While the TV's clock is behind the permission's start, the TV step is tried again after each of
// these pauses (the last one repeating), until three minutes have passed since the TV first said
// so: a TV that was just unplugged sets its clock from the network within a minute or two.
constexpr std::array<std::chrono::seconds, 3> kClockPauses = {20s, 40s, 60s};
constexpr auto kClockWaitLimit = 3min;

// How long to wait before the TV step's next try while the TV's clock catches up, the `waits`
// before it having been made; none once the three minutes since `firstSaid` are spent.
std::optional<Clock::duration> clockPause(std::size_t waits, Clock::time_point firstSaid) {
  const Clock::duration left = firstSaid + kClockWaitLimit - Clock::now();
  if (left <= Clock::duration::zero()) return std::nullopt;
  const Clock::duration pause = kClockPauses[std::min(waits, kClockPauses.size() - 1)];
  return std::min(pause, left);
}

// What is known of the TV's platform: what this run's scan, connect or watch found of it, and
// what the package requires.
TvPlatformFacts platformFacts(const std::optional<DiscoveredTV>& seen) {
  TvPlatformFacts facts;
  facts.required = platformNeeded().version;
  if (!seen) return facts;
  facts.name = seen->Name;
  facts.modelName = seen->ModelName;
  facts.modelYear = seen->ModelYear;
  facts.version = seen->PlatformVersion;
  return facts;
}

// A TV known to be too old for the package is refused before anything is asked of the user.
std::optional<Error> refusedAsTooOld(const TvPlatformFacts& tv, InstallTrace& trace) {
  if (!tooOld(tv)) return std::nullopt;
  trace.tooOldTV = tv;
  return Error{"TV'nin platform sürümü " + tv.version + "; Kivano paketi en az " + tv.required +
               " istiyor."};
}

// Push, install and launch, tried again as the TV's verdict says: once more after 3 s (a passing
// trouble), for up to three minutes while the TV's clock catches up, or not at all when another
// try would meet the same verdict.
asio::awaitable<Result<void>> installOnTV(App& app, const std::string& address,
                                          const std::string& package, const ProgressFn& progress,
                                          TvPlatformFacts tv, InstallTrace& trace) {
  const NoteFn note = [&address](const std::string& line) {
    logLine("install on " + address + ": " + line);
  };
  bool triedAgain = false;
  std::size_t clockWaits = 0;
  Clock::time_point clockFirstBehind;
  for (int attempt = 1;; ++attempt) {
    InstallRun run = co_await pushInstallAndLaunch(address, package, progress, note);
    if (!run.error) co_return Result<void>{};
    logInstallerOutput(attempt, run);
    if (!run.platformVersion.empty()) tv.version = run.platformVersion;
    const InstallVerdict verdict = judgeInstallerOutput(run.output, tv);
    trace.installerOutput = std::move(run.output);
    trace.verdict = verdict;
    const std::string failure = "install attempt " + std::to_string(attempt) + " failed";
    if (verdict.retry == TvRetry::clock) {
      if (clockWaits == 0) clockFirstBehind = Clock::now();
      if (auto pause = clockPause(clockWaits, clockFirstBehind)) {
        ++clockWaits;
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(*pause);
        logLine(failure + ", retrying in " + std::to_string(seconds.count()) +
                " s while the TV's clock catches up: " + run.error->message);
        app.emitInstallEvent(events::InstallWaiting{.reason = verdict.explained.family,
                                                    .seconds = static_cast<int>(seconds.count()),
                                                    .attempt = attempt + 1});
        co_await sleepFor(*pause);
        continue;
      }
      logLine("the TV's clock did not catch up within " + std::to_string(kClockWaitLimit.count()) +
              " minutes");
    } else if (verdict.retry == TvRetry::once && !triedAgain) {
      triedAgain = true;
      logLine(failure + ", retrying: " + run.error->message);
      co_await sleepFor(kRetryPause);
      continue;
    }
    co_return *run.error;
  }
}

// A failed install explained: a TV refused as too old by its facts, the TV step by the TV's
// verdict, the steps before it by where they stopped; a surprise gets a sentence of its own, its
// raw text (English, maybe) only under "Ayrıntılar".
FailureExplanation explainFailure(const InstallTrace& trace, const Error& error) {
  if (trace.tooOldTV) return explainTooOld(*trace.tooOldTV);
  if (trace.verdict) return trace.verdict->explained;
  if (trace.reachedTV) return explainInstallerOutput(trace.installerOutput);
  if (trace.stoppedAt) return explainEarlyFailure(*trace.stoppedAt, error);
  return explainUnexpectedFailure();
}

// Ends the running install when the command ends, whichever way.
struct InstallRuns {
  App& app;
  ~InstallRuns() { app.endInstall(); }
};

}  // namespace

std::string signInPageAddress() {
  return "https://" + accountHost() + "/mobile/account/check.do?serviceID=" + signinServiceId() +
         "&actionID=StartOAuth2&accessToken=Y&redirect_uri=" + std::string(kSignInCallbackAddress);
}

asio::awaitable<Result<void>> install(App& app, std::string address, std::string duid,
                                      std::chrono::steady_clock::duration signInWait,
                                      InstallTrace& trace, KeyStart keyStart, KeyMaker makeKey) {
  const TvPlatformFacts tv = platformFacts(app.tvSeen(address));
  if (auto refused = refusedAsTooOld(tv, trace)) co_return *refused;
  const ProgressFn progress = [&app, &trace](const std::string& stage, int percent,
                                             const std::string& message) {
    enterStage(trace, stage);
    app.progress(stage, percent, message);
  };
  reportStage(progress, InstallStage::auth, "Samsung hesabı açılıyor");
  const auto executor = co_await asio::this_coro::executor;
  if (!makeKey) makeKey = makeInstallKey;
  std::shared_ptr<Handover<PrivateKey>> earlyKey;
  if (keyStart == KeyStart::withInstall) earlyKey = startKey(executor, makeKey);
  auto credentials = co_await signIn(app, signInWait, trace);
  if (!credentials) co_return credentials.error();

  reportStage(progress, InstallStage::certCsr, "TV için anahtar hazırlanıyor");
  if (!earlyKey) earlyKey = startKey(executor, makeKey);
  Error notMade{"key generation cancelled"};
  auto key = co_await earlyKey->take(std::chrono::steady_clock::time_point::max(), notMade);
  if (!key) {
    trace.stoppedAt = EarlyFailure::key;
    co_return key.error();
  }
  auto csr = generateDistributorCSR(key.value(), credentials->Email, duid);
  if (!csr) {
    trace.stoppedAt = EarlyFailure::key;
    co_return csr.error();
  }

  reportStage(progress, InstallStage::certRequest, "Samsung'dan TV sertifikası alınıyor");
  auto certificate =
      co_await fetchDistributorCert(credentials->AccessToken, credentials->UserID, csr.value());
  if (!certificate) {
    trace.stoppedAt = EarlyFailure::certificateService;
    co_return certificate.error();
  }
  trace.validUntil = endOfValidity(certificate.value());

  reportStage(progress, InstallStage::signWgt, "Paket TV'nize özel imzalanıyor");
  for (const std::string_view name : {kPackageFile, kCaCertificateFile}) {
    if (!embeddedFile(name)) {
      trace.stoppedAt = EarlyFailure::embeddedFile;
      co_return Error{"embedded file " + std::string(name) + " is missing"};
    }
  }
  auto package = co_await onCpuPool<Result<std::string>>([&] {
    return resignWGT(*embeddedFile(kPackageFile), *embeddedFile(kCaCertificateFile), key.value(),
                     certificate.value());
  });
  if (!package) {
    trace.stoppedAt = EarlyFailure::package;
    co_return package.error();
  }

  trace.reachedTV = true;
  co_return co_await installOnTV(app, address, package.value(), progress, tv, trace);
}

asio::awaitable<void> runInstallCommand(App& app, CommandArgs args,
                                        std::chrono::steady_clock::duration signInWait,
                                        KeyStart keyStart, KeyMaker makeKey) {
  const auto address = std::string(trimSpace(argument(args, "ip")));
  const auto duid = std::string(trimSpace(argument(args, "duid")));
  if (address.empty() || duid.empty()) {
    // Not an event of the running install: it is not kept for a reconnecting page.
    const auto explained = explainInstallValidation();
    app.emit(events::InstallError{.stage = "validation",
                                  .message = "Önce TV'ye bağlanıp DUID okunmalı.",
                                  .explanation = explained.explanation,
                                  .family = explained.family});
    co_return;
  }
  // One install at a time: a second request while one runs is dropped without a word.
  if (!app.tryStartInstall()) co_return;
  InstallRuns endWhenDone{app};

  InstallTrace trace;
  Result<void> outcome;
  const Clock::time_point started = Clock::now();
  logLine("install started for " + address + ", DUID " + duid);
  try {
    outcome = co_await install(app, address, duid, signInWait, trace, keyStart, std::move(makeKey));
  } catch (...) {
    // Out of memory or a surprise: the page must still hear that the install ended.
    outcome = Error{"install stopped by an unexpected failure: " +
                    describeException(std::current_exception())};
  }
  closeStage(trace);
  logLine("install ended after " + secondsText(Clock::now() - started));
  if (trace.cancelled) {
    logLine("install cancelled");
    app.emitInstallEvent(events::InstallCancelled{.ip = address, .duid = duid});
  } else if (!outcome) {
    logLine("install failed: " + outcome.error().message);
    const FailureExplanation explained = explainFailure(trace, outcome.error());
    app.emitInstallEvent(events::InstallError{.stage = "failed",
                                              .message = outcome.error().message,
                                              .explanation = explained.explanation,
                                              .family = explained.family});
  } else {
    logLine("install succeeded");
    app.emitInstallEvent(events::InstallSuccess{
        .ip = address, .duid = duid, .appId = std::string(kAppId), .validUntil = trace.validUntil});
  }
}

asio::awaitable<void> handleInstall(App& app, CommandArgs args) {
  co_await runInstallCommand(app, std::move(args), kSignInWait);
}

asio::awaitable<void> handleCancelInstall(App& app, CommandArgs) {
  // Only the wait for the sign-in can be cancelled; at any other time there is nothing to do.
  app.cancelSignIn();
  co_return;
}

asio::awaitable<void> handleReopenSignIn(App& app, CommandArgs) {
  if (app.signInWaiting()) openBrowser(signInPageAddress());
  co_return;
}

}  // namespace kivano
