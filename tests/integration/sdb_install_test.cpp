// Push, install and launch over real TCP against the fake TV on 127.0.0.2:26101.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>

#include "platform/run_to_end.h"
#include "support/fake_tv.h"
#include "tv/installer.h"

namespace kivano {
namespace {

using test::FakeTV;
using test::FakeTVOptions;
using namespace std::chrono_literals;

// Drives the whole install sequence and checks what both ends saw. Each test sets up a FakeTV with
// the behaviour it needs, calls install() with generated bytes, then compares the returned Outcome
// with what the fake recorded: streams opened, path, file and packet sizes. The TV has to exist
// before install() runs, since the dial goes to its address. Service strings are compared whole
// and in order, so these constants must match the installer's commands character for character.
const std::string kDefaultPath = "/home/owner/share/tmp/sdk_tools/tmp/KivanoSamsung.wgt";
// Holds the default path, so it matches only when the TV names no usable tool directory of its
// own.
const std::string kInstall = "shell:0 vd_appinstall KivanoSgTV.KivanoSamsung " + kDefaultPath;
const std::string kUninstall = "shell:0 vd_appuninstall KivanoSgTV.KivanoSamsung";
const std::string kLaunch = "shell:0 was_execute KivanoSgTV.KivanoSamsung";

// Multiplying by 131 alone would repeat every 256 bytes; mixing in i >> 9 makes neighbouring
// 512-byte blocks differ, so a lost or shifted block shows when the pushed file is compared.
std::string packageOf(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131) ^ (i >> 9));
  return bytes;
}

struct Progress {
  std::string stage;
  int percent;
  std::string message;
  bool operator==(const Progress&) const = default;
};
// Lets a failed comparison print readable steps; without it GoogleTest dumps the raw bytes of the
// struct.
std::ostream& operator<<(std::ostream& os, const Progress& p) {
  return os << p.stage << " " << p.percent << " " << p.message;
}

struct Outcome {
  InstallRun run;
  std::vector<Progress> progress;
};

// Runs the coroutine to its result before returning, so the callback's reference to the local
// outcome stays valid for every report. Steps are kept in the order they arrive, repeats included.
Outcome install(const std::string& package, const std::string& address = "127.0.0.2") {
  Outcome outcome;
  outcome.run = runToEnd(pushInstallAndLaunch(
      address, package, [&](const std::string& stage, int percent, const std::string& message) {
        outcome.progress.push_back({stage, percent, message});
      }));
  return outcome;
}

TEST(Install, PushesInstallsAndLaunches) {
  FakeTV tv;
  const std::string package = packageOf(600000);
  Outcome outcome = install(package);
  ASSERT_FALSE(outcome.run.error) << outcome.run.error->message;
  EXPECT_EQ(tv.pushedFile(), package);
  EXPECT_EQ(tv.pushedPath(), kDefaultPath);
  // The capability list is read before the push because it decides the target directory.
  EXPECT_EQ(tv.servicesOpened(),
            (std::vector<std::string>{"capability:", "sync:", kInstall, kLaunch}));
  EXPECT_NE(outcome.run.output.find("install completed"), std::string::npos);

  // 600,000 bytes and 26 records of headers go out in three packets of 262,144 at most.
  const std::vector<Progress> expected = {
      {"connect", 45, "Samsung TV ile SDB oturumu açılıyor..."},
      {"push", 52, "İmzalı Kivano paketi TV'ye aktarılıyor..."},
      {"push", 60, "TV'ye dosya aktarılıyor..."},
      {"push", 69, "TV'ye dosya aktarılıyor..."},
      {"push", 72, "TV'ye dosya aktarılıyor..."},
      {"install", 75, "TV üzerinde Kivano kuruluyor..."},
      {"install", 75, "TV paket kurulumu: %5"},
      {"install", 83, "TV paket kurulumu: %47"},
      {"install", 93, "TV paket kurulumu: %100"},
      {"install", 93, "TV paket kurulumu: %100"},  // repeated with output that holds none
      {"launch", 95, "Kivano TV ekranında başlatılıyor..."},
      {"done", 100, "Kivano Samsung TV'ye kuruldu ve açıldı"},
  };
  // Push steps run from 52 to 72 by bytes sent, rounded down: 262,144 of 600,227 gives 52 + 8.7,
  // shown as 60. Installer steps fit 75 + 18% of the TV's own figure, also rounded down: 47 gives
  // 75 + 8.46, shown as 83.
  EXPECT_EQ(outcome.progress, expected);
  // Headers and data share packets, so only the last one is short: 19 data headers of 8 bytes, the
  // 8-byte header and 59-byte argument that name the file, and 8 closing bytes make 600,227 in
  // total, leaving 75,939 after two full packets.
  EXPECT_EQ(tv.pushPacketSizes(),
            (std::vector<std::size_t>{262144, 262144, 600000 + 19 * 8 + 8 + 59 + 8 - 2 * 262144}));
}

// The TV's payload limit is used as it stands between 4,096 and 262,144 and clamped outside: 1000
// becomes 4096, 1048576 becomes 262144. A tool directory counts only if it is absolute, and its
// trailing slash is not doubled.
TEST(Install, ToolDirectoryAndBlockSizeComeFromTheTV) {
  struct Case {
    std::string toolpath;
    std::uint32_t maxPayload;
    std::string path;
    std::size_t block;
  } cases[] = {
      {"/opt/usr/apps/tmp/", 1048576, "/opt/usr/apps/tmp/tmp/KivanoSamsung.wgt", 262144},
      {"", 1000, kDefaultPath, 4096},
      {"relative", 65536, kDefaultPath, 65536},
  };
  for (const auto& c : cases) {
    FakeTV tv({.maxPayload = c.maxPayload, .toolpath = c.toolpath});
    // 300,000 bytes exceed the largest block, so the first packet is full in each case and shows
    // the block size.
    Outcome outcome = install(packageOf(300000));
    ASSERT_FALSE(outcome.run.error) << c.toolpath;
    EXPECT_EQ(tv.pushedPath(), c.path);
    EXPECT_EQ(tv.pushPacketSizes().front(), c.block);
  }
}

TEST(Install, SecondInstallAfterUninstallWhenTheFirstReportsNoSuccess) {
  FakeTV tv({.installsWithoutSuccess = 1});
  Outcome outcome = install(packageOf(1000));
  ASSERT_FALSE(outcome.run.error) << outcome.run.error->message;
  EXPECT_EQ(tv.servicesOpened(), (std::vector<std::string>{"capability:", "sync:", kInstall,
                                                           kUninstall, kInstall, kLaunch}));
  EXPECT_EQ(outcome.progress.back().stage, "done");
}

TEST(Install, FailsWithTheSecondRunsOutputWhenNeitherSucceeds) {
  FakeTV tv({.installerPieces = {"  installing[30]\n"}, .installsWithoutSuccess = 2});
  Outcome outcome = install(packageOf(1000));
  ASSERT_TRUE(outcome.run.error);
  // The explicit length keeps the NUL before the last newline, which would otherwise end the
  // literal: 17 + 19 + 2 = 38 bytes. One run's worth also shows that the two outputs are not
  // joined.
  const std::string raw = std::string("  installing[30]\nkey[error] val[-12]\0\n", 38);
  EXPECT_EQ(outcome.run.output, raw);
  // The message drops the surrounding blanks and the trailing NUL that the raw output keeps.
  EXPECT_EQ(outcome.run.error->message,
            "TV kurulumu başarısız oldu:\ninstalling[30]\nkey[error] val[-12]");
  EXPECT_EQ(tv.installs(), 2);
  EXPECT_EQ(outcome.progress.back(), (Progress{"install", 80, "TV paket kurulumu: %30"}));
}

// An explicit refusal fails the install, with a stock text when the TV gives no reason, while a
// stream closed in place of a verdict counts as success. The 4,096-byte limit in the last case
// spreads 50,000 bytes over at least 13 packets, so the connection can end between them.
TEST(Install, PushVerdicts) {
  struct Case {
    const char* name;
    FakeTVOptions options;
    std::string error;  // empty: success
  } cases[] = {
      {"refused with a message",
       {.pushRefusal = "no space"},
       "TV dosya aktarımını reddetti: no space"},
      {"refused without one",
       {.pushRefusal = ""},
       "TV dosya aktarımını reddetti: Bilinmeyen dosya aktarım hatası"},
      {"closed instead of answering", {.closeInsteadOfVerdict = true}, ""},
      {"stream refused", {.closeOnOpen = "sync:"}, "TV SDB akışını beklenmedik şekilde kapattı"},
      {"dropped midway", {.maxPayload = 4096, .dropDuring = "sync:"}, "End of file"},
  };
  for (auto& c : cases) {
    FakeTV tv(c.options);
    Outcome outcome = install(packageOf(50000));
    if (c.error.empty()) {
      EXPECT_FALSE(outcome.run.error) << c.name;
      continue;
    }
    ASSERT_TRUE(outcome.run.error) << c.name;
    EXPECT_EQ(outcome.run.error->message, c.error) << c.name;
    // The installer never started, so there is no output to show.
    EXPECT_EQ(outcome.run.output, "") << c.name;
    EXPECT_NE(outcome.progress.back().stage, "install") << c.name;
  }
}

TEST(Install, IgnoredFailures) {
  {  // no capability list: the usual directory
    FakeTV tv({.closeOnOpen = "capability:"});
    Outcome outcome = install(packageOf(1000));
    EXPECT_FALSE(outcome.run.error);
    EXPECT_EQ(tv.pushedPath(), kDefaultPath);
  }
  {  // the launch fails: still done
    // By this point the package is installed, so losing the connection at launch does not turn the
    // run into a failure.
    FakeTV tv({.dropDuring = "shell:0 was_execute"});
    Outcome outcome = install(packageOf(1000));
    EXPECT_FALSE(outcome.run.error);
    EXPECT_EQ(outcome.progress.back().stage, "done");
  }
}

TEST(Install, ConnectionLostDuringInstallKeepsItsOutput) {
  FakeTV tv({.installerPieces = {"installing[10]\ninstalling[20]\n"},
             .dropDuring = "shell:0 vd_appinstall"});
  Outcome outcome = install(packageOf(1000));
  ASSERT_TRUE(outcome.run.error);
  EXPECT_EQ(outcome.run.error->message, "End of file");
  // How much arrives before the drop is left open; some of it must survive beside the error.
  EXPECT_FALSE(outcome.run.output.empty());
}

// A TV that ends its side of the connection but keeps reading (a half-close) sends nothing more:
// whichever phase it happens in, the install fails at once with the end of the stream, instead
// of reading the ended connection again until the phase's deadline (60 or 120 s).
TEST(Install, ATVThatHalfClosesFailsEveryPhaseAtOnce) {
  struct Case {
    std::string phase;
    FakeTVOptions options;
    std::vector<std::string> services;  // the streams opened before the TV's end
  } cases[] = {
      {"after CNXN", {.dropDuring = "CNXN"}, {}},
      {"during capabilities", {.dropDuring = "capability:"}, {"capability:"}},
      {"during the push", {.maxPayload = 4096, .dropDuring = "sync:"}, {"capability:", "sync:"}},
      {"during the uninstall",
       {.installsWithoutSuccess = 1, .dropDuring = "shell:0 vd_appuninstall"},
       {"capability:", "sync:", kInstall, kUninstall}},
  };
  for (auto& c : cases) {
    FakeTV tv(c.options);
    const auto started = std::chrono::steady_clock::now();
    Outcome outcome = install(packageOf(50000));
    const auto took = std::chrono::steady_clock::now() - started;
    std::cout << "half-close " << c.phase << ": failed after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
    EXPECT_LT(took, 15s) << c.phase;  // well under the 60 s a missed end would wait
    ASSERT_TRUE(outcome.run.error) << c.phase;
    EXPECT_EQ(outcome.run.error->message, "End of file") << c.phase;
    // Tells an ended connection from other failures by its cause, not just by its text.
    EXPECT_EQ(outcome.run.error->cause, ErrorCause::closed) << c.phase;
    EXPECT_EQ(tv.servicesOpened(), c.services) << c.phase;
  }
}

// Installer logs are a few kilobytes; a TV that sends more than 1 MiB fails the install.
TEST(Install, InstallerOutputBeyondItsLimitFailsTheInstall) {
  FakeTV tv({.installerPieces = {"installing[10]\n", std::string(600 * 1024, 'x'),
                                 std::string(600 * 1024, 'y')}});
  Outcome outcome = install(packageOf(1000));
  ASSERT_TRUE(outcome.run.error);
  EXPECT_EQ(outcome.run.error->message,
            "TV SDB akışında sınırı aşan miktarda veri gönderdi (en fazla 1048576 bayt)");
  // The first two pieces, 15 + 614,400 bytes, fit under 1,048,576; the third would bring the total
  // to 1,228,815 and is left out entirely.
  EXPECT_EQ(outcome.run.output.size(), 15u + 600 * 1024);
  EXPECT_EQ(outcome.progress.back(), (Progress{"install", 76, "TV paket kurulumu: %10"}));
}

TEST(Install, NoProgressWhenTheDialFails) {
  FakeTV tv({.refuse = true});
  Outcome outcome = install(packageOf(10));
  ASSERT_TRUE(outcome.run.error);
  EXPECT_EQ(outcome.run.error->message, "Connection refused");
  // Even the "connect" step is reported only once the TCP connection stands.
  EXPECT_TRUE(outcome.progress.empty());
}

}  // namespace
}  // namespace kivano
