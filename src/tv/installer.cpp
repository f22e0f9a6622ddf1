/*
 * Installs a package on a TV over one SDB connection, from dial to launch, and returns the outcome
 * with what the installer printed. The order is fixed by what each step yields: the handshake
 * gives the largest payload, which sizes the push blocks, and the capability list gives the
 * directory that both the push and the install command use. The connection's deadline is set anew
 * before the transfer, the installs and the launch. An install that ends without reporting success
 * leads to one uninstall and one more install, while a broken stream or connection ends the run.
 */
#include "tv/installer.h"

#include <chrono>

#include "base/progress_scale.h"
#include "base/trim_space.h"
#include "tv/identify.h"
#include "tv/platform.h"
#include "tv/push.h"
#include "tv/streams.h"
#include "tv/text.h"

namespace kivano {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kInstallDialTimeout = 6s;
constexpr std::chrono::seconds kTransferDeadline = 60s;  // handshake, capabilities and push
constexpr std::chrono::seconds kInstallDeadline = 120s;  // install, uninstall, second install
constexpr std::chrono::seconds kLaunchDeadline = 30s;

std::string shell(std::string_view command) {
  return "shell:" + std::string(command);
}

// "key:value" pairs in the order of their keys, or "none" when the TV gave none.
std::string describeCapabilities(const Capabilities& capabilities) {
  std::string out;
  for (const auto& [key, value] : capabilities) {
    if (!out.empty()) out += ' ';
    out += key + ":" + value;
  }
  return out.empty() ? "none" : out;
}

// A run that ended early; the platform version stays empty until `told` fills it in.
InstallRun failed(std::string output, Error error) {
  return {std::move(output), std::move(error), {}, {}};
}

}  // namespace

asio::awaitable<ServiceOutput> runInstall(SdbConnection& connection, std::uint32_t localId,
                                          std::string_view command, const ProgressFn& progress) {
  OutputFn reportPercent;
  InstallerPercentScanner scanner;  // outlives the stream: runService calls back until it returns
  if (progress) {
    // The callback gets the whole output so far, not the latest piece, so a percentage split over
    // two packets still reaches the scanner in one string.
    reportPercent = [&progress, &scanner](const std::string& outputSoFar) {
      if (auto found = scanner.update(outputSoFar)) {
        reportProgress(progress, InstallStage::install, found->percent,
                       "TV paket kurulumu: %" + found->digits);
      }
    };
  }
  // The string made by shell() lives until the co_await is over, so the view runService holds
  // stays valid. Without `progress` the callback is empty and runService skips it.
  co_return co_await runService(connection, localId, shell(command), reportPercent,
                                kInstallerOutputLimit);
}

asio::awaitable<InstallRun> pushInstallAndLaunch(std::string address, std::string package,
                                                 ProgressFn progress, NoteFn note) {
  // Calling an empty std::function throws, so do-nothing callbacks stand in and the code below
  // calls both unchecked.
  if (!progress) progress = [](const std::string&, int, const std::string&) {};
  if (!note) note = [](const std::string&) {};
  auto dialed = co_await dialTV(address, kInstallDialTimeout);
  if (!dialed) co_return failed({}, dialed.error());
  SdbConnection connection = std::move(dialed).value();  // closed when it goes out of scope
  // One budget for all steps up to the next expires_after: a handshake that takes 10 s leaves 50 s
  // for the capability list and the push.
  connection.expires_after(kTransferDeadline);

  reportStage(progress, InstallStage::connect, "Samsung TV ile SDB oturumu açılıyor...");
  auto answer = co_await handshake(connection);
  if (!answer) co_return failed({}, answer.error());
  const std::uint32_t tvMaxPayload = answer->arg1;
  note("TV banner \"" + cleanBanner(answer->payload) + "\", largest payload " +
       std::to_string(tvMaxPayload));

  // Where the package goes: the TV's tool directory, or the usual one.
  const auto capabilities = co_await readCapabilities(connection);
  // An error here means the connection itself ended. A TV that merely listed nothing passes with
  // an empty map, and toolDirectory then gets an empty view.
  if (!capabilities) co_return failed({}, capabilities.error());
  note("TV capabilities: " + describeCapabilities(capabilities.value()));
  const std::string platformVersion = platformFromCapabilities(capabilities.value());
  // What the TV said of itself goes with every way out from here.
  auto told = [&platformVersion](InstallRun run) {
    run.platformVersion = platformVersion;
    return run;
  };
  auto toolpath = capabilities->find("sdk_toolpath");
  const std::string remotePath = remotePackagePath(
      toolDirectory(toolpath == capabilities->end() ? std::string_view() : toolpath->second));

  reportStage(progress, InstallStage::push, "İmzalı Kivano paketi TV'ye aktarılıyor...");
  if (auto pushed = co_await pushFileSync(connection, kSyncStream, remotePath, package,
                                          pushBlockSize(tvMaxPayload), progress);
      !pushed) {
    co_return told(failed({}, pushed.error()));
  }

  reportStage(progress, InstallStage::install, "TV üzerinde Kivano kuruluyor...");
  // Both installs and the uninstall share these 120 s: a first install of 50 s leaves 70 s for the
  // other two.
  connection.expires_after(kInstallDeadline);
  const std::string installCommand = std::string(kInstallCommand) + remotePath;
  auto install = co_await runInstall(connection, kInstallStream, installCommand, progress);
  // The stream broke or the output passed its limit, so the installer's verdict is unknown and
  // there is no second try. That is kept for an installer that finished without reporting success.
  if (install.error) co_return told(failed(std::move(install.output), *install.error));
  std::string uninstallOutput;
  if (!isInstallOK(install.output)) {
    // An older copy may block the install: remove it and try once more. The uninstall's own
    // failure is ignored, unless it ended the connection; what it said is kept for the caller.
    auto uninstall = co_await runService(connection, kUninstallStream, shell(kUninstallCommand), {},
                                         kInstallerOutputLimit);
    uninstallOutput = std::move(uninstall.output);
    // Asks the connection, not uninstall.error: an uninstall that printed too much has an error
    // too, but leaves the connection usable for the second install.
    if (connection.ended()) co_return told(failed(std::move(install.output), *connection.ended()));
    // This id must differ from the first install's: runService tells streams apart by id alone,
    // and would take a late packet of the first run for the second's.
    install = co_await runInstall(connection, kReinstallStream, installCommand, progress);
    if (install.error) co_return told(failed(std::move(install.output), *install.error));
  }
  if (!isInstallOK(install.output)) {
    // A copy, made before the next statement moves install.output away.
    std::string detail(trimSpace(withoutZeroBytes(install.output)));
    InstallRun refused =
        told(failed(std::move(install.output), Error{"TV kurulumu başarısız oldu:\n" + detail}));
    refused.uninstallOutput = std::move(uninstallOutput);
    co_return refused;
  }

  reportStage(progress, InstallStage::launch, "Kivano TV ekranında başlatılıyor...");
  // The launch does not decide the result: its output and error are dropped.
  connection.expires_after(kLaunchDeadline);
  (void)co_await runService(connection, kLaunchStream, shell(kLaunchCommand), {},
                            kInstallerOutputLimit);
  reportStage(progress, InstallStage::done, "Kivano Samsung TV'ye kuruldu ve açıldı");
  co_return told(
      InstallRun{std::move(install.output), std::nullopt, std::move(uninstallOutput), {}});
}

}  // namespace kivano
