// "-selftest-install" and "-selftest-scan" of the built executable, run as a process. The scan
// runs only inside a network namespace of the test's own.
#include <gtest/gtest.h>

#include <fstream>

#include "support/fake_tv.h"
#include "support/network_namespace.h"
#include "support/process.h"
#include "support/test_paths.h"

namespace kivano::test {
namespace {

using namespace std::chrono_literals;

// Writes a package whose bytes show where they belong. i * 37 alone repeats every 256 bytes; i >>
// 11 adds one more for each 2048, so byte 0 is 0 and byte 2048 is 1. The whole pattern repeats
// only after 524288 bytes, more than the 500000 used below, so pieces swapped or lost in the push
// change the result.
std::filesystem::path writePackage(const TempDir& dir, std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 37 + (i >> 11));
  auto path = dir.path() / "KivanoSamsung.wgt";
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(SelftestInstall, PushesTheFileAndPrintsProgressAndLog) {
  FakeTV tv;
  TempDir dir;
  auto package = writePackage(dir, 500000);
  RunResult run = runProcess(executablePath(), {"-selftest-install", "127.0.0.2", package});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::ifstream in(package, std::ios::binary);
  // Compared with the file on disk, not with the generator, so it checks the bytes the executable
  // could read.
  EXPECT_EQ(tv.pushedFile(), std::string(std::istreambuf_iterator<char>(in), {}));
  // The whole output is fixed, order included. The installer's own percentage is mapped into the
  // range 75 to 93: its 5 shows as 75, 47 as 83 and 100 as 93.
  EXPECT_EQ(run.out,
            "[45%] connect: Samsung TV ile SDB oturumu açılıyor...\n"
            "[52%] push: İmzalı Kivano paketi TV'ye aktarılıyor...\n"
            "[62%] push: TV'ye dosya aktarılıyor...\n"
            "[72%] push: TV'ye dosya aktarılıyor...\n"
            "[75%] install: TV üzerinde Kivano kuruluyor...\n"
            "[75%] install: TV paket kurulumu: %5\n"
            "[83%] install: TV paket kurulumu: %47\n"
            "[93%] install: TV paket kurulumu: %100\n"
            "[93%] install: TV paket kurulumu: %100\n"
            "[95%] launch: Kivano TV ekranında başlatılıyor...\n"
            "[100%] done: Kivano Samsung TV'ye kuruldu ve açıldı\n"
            "---- install log ----\n"
            "app_id[KivanoSgTV.KivanoSamsung] installing[5]\n"
            "installing[47]\n"
            "key[install_percent] val[100]\n"
            "spend time for pkgcmd is [812]ms\n"
            "install completed\n"
            "\n");
}

TEST(SelftestInstall, Failures) {
  TempDir dir;
  auto package = writePackage(dir, 10);
  {  // nothing listens
    RunResult run = runProcess(executablePath(), {"-selftest-install", "127.0.0.2", package});
    EXPECT_EQ(run.exitCode, 1);
    // The log heading is printed even when the dial fails and the log is empty; the error goes to
    // standard error alone.
    EXPECT_EQ(run.out, "---- install log ----\n\n");
    EXPECT_EQ(run.err, "error: Connection refused\n");
  }
  {  // the installer never reports success
    FakeTV tv({.installerPieces = {"installing[3]"}, .installsWithoutSuccess = 2});
    RunResult run = runProcess(executablePath(), {"-selftest-install", "127.0.0.2", package});
    EXPECT_EQ(run.exitCode, 1);
    // Searched for, not compared, because progress lines come before the log.
    EXPECT_NE(run.out.find("---- install log ----\ninstalling[3]key[error] val[-12]"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.err, "error: TV kurulumu başarısız oldu:\ninstalling[3]key[error] val[-12]\n");
    // The failed installation is not followed by a second connection.
    EXPECT_EQ(tv.connections(), 1);
  }
  {  // no package file: nothing is dialled
    RunResult run =
        runProcess(executablePath(), {"-selftest-install", "127.0.0.2", dir.path() / "missing"});
    EXPECT_EQ(run.exitCode, 1);
    // Not even the log heading appears, unlike the refused connection above: the file is opened
    // before the installation starts.
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("error: open ")) << run.err;
  }
  {  // too few arguments
    RunResult run = runProcess(executablePath(), {"-selftest-install", "127.0.0.2"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.starts_with("error: ")) << run.err;
  }
}

// execInside turns the command into one that runs in the given namespace, so the caller need not
// have entered it.
RunResult scanInside(const NetworkNamespace& space) {
  auto [program, args] = space.execInside(executablePath(), {"-selftest-scan", "ignored-argument"});
  return runProcess(program, args);
}

// The computer's networks: a VPN listed first (never the host, never scanned), then two /24s
// whose TVs are all listed, the first network's first.
TEST(SelftestScan, ScansEveryNetworkOfTheComputerInsideANamespace) {
  NetworkNamespace space;
  // The || chain stops at the first step that fails, and the test is then skipped, as on a machine
  // that does not allow namespaces. The /32 addresses on lo give each fake TV a local address to
  // listen on within an otherwise silent subnet.
  if (!space.valid() ||
      !space.run("ip tuntap add dev tun0 mode tun && ip addr add 10.213.11.1/24 dev tun0 && "
                 "ip link set tun0 up") ||
      !addSilentSubnet(space, "10.213.9.1/24") ||
      !addSilentSubnet(space, "10.213.10.1/24", "kv2", "kv3") ||
      !space.run("ip addr add 10.213.9.20/32 dev lo && ip addr add 10.213.10.20/32 dev lo && "
                 "ip addr add 10.213.11.20/32 dev lo")) {
    GTEST_SKIP() << "cannot create a network namespace here";
  }
  // Entered before the fake TVs are made, because a socket belongs to the network namespace its
  // thread is in when it is created.
  NetworkNamespace::Entered inside(space);
  ASSERT_TRUE(inside.ok());
  FakeTV tv({.address = "10.213.9.20", .banner = "device::<Salon>", .duidOutput = "1.0#NS&"});
  FakeTV second({.address = "10.213.10.20", .banner = "device::Oda", .duidOutput = "1.0#ODA"});
  FakeTV behindTheVpn({.address = "10.213.11.20"});

  RunResult run = scanInside(space);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "host 10.213.9.1 -> "
            R"([{"ip":"10.213.9.20","banner":"\u003cSalon\u003e","duid":"1.0#NS\u0026"},)"
            R"({"ip":"10.213.10.20","banner":"Oda","duid":"1.0#ODA"}])"
            "\n");
  // The TV behind the tunnel was listening, so zero connections show that its network was never
  // dialled.
  EXPECT_EQ(behindTheVpn.connections(), 0);
}

TEST(SelftestScan, WithoutAPrivateAddressPrintsAnEmptyHostAndNull) {
  // A new namespace has no network but loopback, so there is no address to scan from.
  NetworkNamespace space;
  if (!space.valid()) GTEST_SKIP() << "cannot create a network namespace here";
  RunResult run = scanInside(space);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The two spaces surround the empty host, and a scan without a host prints null, not an empty
  // list.
  EXPECT_EQ(run.out, "host  -> null\n");
}

}  // namespace
}  // namespace kivano::test
