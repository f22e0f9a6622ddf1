// The scan and connect commands behind the real wizard server: a POST with the token starts
// them, their results arrive on the event stream. The wizard runs in this process with the host
// address 127.0.0.1, so the scan covers 127.0.0.2 to 127.0.0.254 only; a second test drives the
// built executable's connect command.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <boost/asio.hpp>
#include <boost/json/parse.hpp>
#include <mutex>
#include <thread>

#include "run/app.h"
#include "support/failing_allocations.h"
#include "support/fake_tv.h"
#include "support/http_client.h"
#include "support/process.h"
#include "support/scripted_peer.h"
#include "support/test_paths.h"
#include "support/wait_until.h"
#include "wizard/commands.h"
#include "wizard/server.h"
#include "words/next_steps.h"

namespace kivano::test {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// A scan's payload when it found nothing, on a computer whose one address is 127.0.0.1.
const std::string kNothingFound =
    R"({"addresses":[{"ip":"127.0.0.1","adapter":"","kind":"other"}],"localIp":"127.0.0.1",)"
    R"("notReady":[],"tvs":[],"unidentified":[]})";

class TVCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    acceptor_.open(asio::ip::tcp::v4());
    acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    acceptor_.bind({asio::ip::make_address("127.0.0.1"), kWizardPort});
    acceptor_.listen();
    asio::co_spawn(io_, serveWizard(app_, acceptor_, wizardCommands()), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
    events_ = std::make_unique<EventStreamClient>(kWizardPort);
    ASSERT_EQ(events_->nextLine(10s), ": hello");
  }
  void TearDown() override {
    events_.reset();
    io_.stop();
    thread_.join();
  }

  void post(const std::string& path, const std::string& body) {
    HttpReply reply = httpRequest(
        {.method = "POST", .target = path, .headers = {{"X-Kivano-Token", token_}}, .body = body});
    ASSERT_EQ(reply.status, 204);
  }
  std::string nextData(std::chrono::milliseconds limit) {
    for (auto line = events_->nextLine(limit); line; line = events_->nextLine(limit)) {
      if (line->starts_with("data: ")) return *line;
    }
    return "(none)";
  }

  const std::string token_ = "00112233445566778899aabbccddeeff";
  std::unique_ptr<App> appHolder_;
  asio::io_context io_;
  App& app_ = *(appHolder_ = std::make_unique<App>(io_.get_executor(), token_, "127.0.0.1"));
  asio::ip::tcp::acceptor acceptor_{io_};
  std::thread thread_;
  std::unique_ptr<EventStreamClient> events_;
};

TEST_F(TVCommands, ConnectReportsTheTVOrWhyNot) {
  FakeTV tv({.banner = "device::Salon & <Mutfak>"});
  post("/api/connect", R"({"ip":"  127.0.0.2 \t"})");
  EXPECT_EQ(nextData(12s),
            R"(data: {"event":"tvConnected","payload":{"banner":"Salon \u0026 \u003cMutfak\u003e",)"
            R"("duid":"1.0#AbCdEfGhIjKlMnOp+/=_-","ip":"127.0.0.2","localIp":"127.0.0.1",)"
            R"("modelName":"","modelYear":"","name":"","ok":true,"platformVersion":"5.5",)"
            R"("tooOld":false}})");

  post("/api/connect", R"({"ip":" 127.0.0.3 "})");
  auto refused = boost::json::parse(nextData(12s).substr(6));
  const auto& payload = refused.at("payload");
  EXPECT_EQ(payload.at("ok"), false);
  EXPECT_EQ(payload.at("ip"), "127.0.0.3");
  EXPECT_EQ(payload.at("error"), "Connection refused") << "the transport's own words stay";
  EXPECT_EQ(payload.at("family"), "connect_refused");
  EXPECT_EQ(payload.at("explanation")
                .as_string()
                .find("Bunun nedeni genellikle TV'de Developer mode'un kapalı "
                      "olması"),
            0u);
  // Never connected: the address of ours on the TV's network.
  EXPECT_EQ(payload.at("localIp"), "127.0.0.1");
}

// Failures are told apart by their cause, whatever words the platform uses for them.
TEST_F(TVCommands, ConnectFailuresByCause) {
  struct Case {
    const char* what;
    FakeTVOptions tv;
    std::string family;
  } cases[] = {
      {"refused", {.refuse = true}, "connect_refused"},
      {"asks for more than a handshake", {.packetsBeforeCnxn = 8}, "connect_handshake"},
      {"closes during the DUID", {.dropDuring = "shell:0 getduid"}, "connect_handshake"},
      {"never answers", {.silent = true}, "connect_handshake"},
  };
  for (auto& c : cases) {
    FakeTV tv(c.tv);
    post("/api/connect", R"({"ip":"127.0.0.2"})");
    auto event = boost::json::parse(nextData(15s).substr(6));
    const auto& payload = event.at("payload");
    EXPECT_EQ(payload.at("ok"), false) << c.what;
    EXPECT_EQ(payload.at("family").as_string(), c.family) << c.what << ": " << payload.at("error");
    if (c.family == "connect_handshake") {
      // It names this computer's address, the one to enter on the TV as Host PC IP.
      EXPECT_NE(payload.at("explanation").as_string().find("(127.0.0.1)"), std::string::npos);
    }
    EXPECT_EQ(payload.at("localIp"), "127.0.0.1") << c.what;
  }
}

TEST_F(TVCommands, ScanReportsTheTVsOrAnEmptyArray) {
  {
    FakeTV tv({.address = "127.0.0.7", .banner = "Oda"});
    post("/api/scan", "{}");
    EXPECT_EQ(nextData(10s),
              R"(data: {"event":"scanResult","payload":{"addresses":[{"ip":"127.0.0.1",)"
              R"("adapter":"","kind":"other"}],"localIp":"127.0.0.1","notReady":[],"tvs":)"
              R"([{"ip":"127.0.0.7","banner":"Oda","duid":"1.0#AbCdEfGhIjKlMnOp+/=_-",)"
              R"("localIp":"127.0.0.1","name":"","modelName":"","modelYear":"",)"
              R"("platformVersion":"5.5","tooOld":false}],)"
              R"("unidentified":[]}})");
  }
  post("/api/scan", "");
  EXPECT_EQ(nextData(10s),
            std::string(R"(data: {"event":"scanResult","payload":)") + kNothingFound + "}");
}

// A device on ADDRESS:26101 that answers the handshake and then every stream with endless
// output: the next piece as soon as the last one is acknowledged, up to `cap` bytes a stream.
// Its packets are made up front, so it allocates nothing while it floods.
class FloodingDevice {
 public:
  FloodingDevice(const std::string& address, std::size_t piece, std::size_t cap)
      : acceptor_(io_, {asio::ip::make_address(address), 26101}),
        cnxn_(tvPacket("CNXN", 0x01000000, 262144, "device::Flood")),
        wrte_(tvPacket("WRTE", 100, 0, std::string(piece, 'f'))),
        perStream_(cap / piece) {
    thread_ = std::thread([this] {
      for (;;) {
        asio::ip::tcp::socket socket(io_);
        boost::system::error_code ec;
        acceptor_.accept(socket, ec);
        if (ec) return;
        {
          std::lock_guard lock(mu_);
          connection_ = socket.native_handle();
        }
        serve(socket);
      }
    });
  }
  ~FloodingDevice() {
    ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
    {
      std::lock_guard lock(mu_);
      if (connection_ >= 0) ::shutdown(connection_, SHUT_RDWR);
    }
    thread_.join();
  }

 private:
  void serve(asio::ip::tcp::socket& socket) {
    std::size_t sent = 0;
    unsigned char header[24];
    char payload[64];
    boost::system::error_code ec;
    for (;;) {
      asio::read(socket, asio::buffer(header), ec);
      std::uint32_t length = header[12] | header[13] << 8 | header[14] << 16 | header[15] << 24;
      if (ec || length > sizeof payload) return;
      asio::read(socket, asio::buffer(payload, length), ec);
      if (ec) return;
      const std::string cmd(reinterpret_cast<char*>(header), 4);
      if (cmd == "CNXN") {
        asio::write(socket, asio::buffer(cnxn_), ec);
      } else if (cmd == "OPEN" || (cmd == "OKAY" && sent < perStream_)) {
        if (cmd == "OPEN") sent = 0;
        std::copy(header + 4, header + 8, wrte_.begin() + 8);  // to the stream just opened
        asio::write(socket, asio::buffer(wrte_), ec);
        ++sent;
      }
      if (ec) return;
    }
  }

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::string cnxn_, wrte_;
  std::size_t perStream_;
  std::mutex mu_;
  int connection_ = -1;
  std::thread thread_;
};

long peakResidentKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// One such device on the LAN must neither hold a connect or a scan to their deadlines nor grow
// the wizard's memory by what it sends.
TEST_F(TVCommands, AFloodingDeviceCostsNeitherTimeNorMemory) {
  FloodingDevice device("127.0.0.9", 64 * 1024, 96 * 1024 * 1024);
  const long peakBefore = peakResidentKiB();
  auto started = std::chrono::steady_clock::now();
  post("/api/connect", R"({"ip":"127.0.0.9"})");
  EXPECT_EQ(nextData(12s), R"(data: {"event":"tvConnected","payload":{"developerIP":"",)"
                           R"("error":"TV SDB akışında sınırı aşan )"
                           R"j(miktarda veri gönderdi (en fazla 65536 bayt)",)j"
                           R"("explanation":"TV'nin adresini kontrol edip tekrar deneyin. )" +
                               askForHelpSentence() +
                               R"(",)"
                               R"("family":"connect_other","ip":"127.0.0.9","localIp":"127.0.0.1",)"
                               R"("modelName":"","modelYear":"","name":"","ok":false,)"
                               R"("platformVersion":"","reason":"","tooOld":false}})");
  // Well under the connect's 10 s deadline.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 6s);

  // It answered the handshake, so it is no device that refused this computer either.
  started = std::chrono::steady_clock::now();
  post("/api/scan", "{}");
  EXPECT_EQ(nextData(12s),
            std::string(R"(data: {"event":"scanResult","payload":)") + kNothingFound + "}");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
  EXPECT_LT(peakResidentKiB() - peakBefore, 32 * 1024);
}

// Memory that runs out inside a command (here: a 2 MiB packet from the device) still ends the
// command with its event, or the page waits forever.
TEST_F(TVCommands, CommandsEndWithTheirEventWhenMemoryRunsOut) {
  FloodingDevice device("127.0.0.9", 2 * 1024 * 1024, 2 * 1024 * 1024);
  std::string connected, scanned;
  {
    FailingAllocations outOfMemory(1024 * 1024);
    post("/api/connect", R"({"ip":"127.0.0.9"})");
    connected = nextData(12s);
    post("/api/scan", "{}");
    scanned = nextData(12s);
  }
  EXPECT_EQ(connected, R"(data: {"event":"tvConnected","payload":{"developerIP":"",)"
                       R"("error":"TV ile bağlantıda beklenmedik bir hata oluştu: std::bad_alloc",)"
                       R"("explanation":"TV'nin adresini kontrol edip tekrar deneyin. )" +
                           askForHelpSentence() +
                           R"(",)"
                           R"("family":"connect_other","ip":"127.0.0.9","localIp":"",)"
                           R"("modelName":"","modelYear":"","name":"","ok":false,)"
                           R"("platformVersion":"","reason":"","tooOld":false}})");
  EXPECT_EQ(scanned,
            std::string(R"(data: {"event":"scanResult","payload":)") + kNothingFound + "}");
}

// The built executable as a user starts it; the page's connect reaches the fake TV.
TEST(WizardProcessConnect, TheEventCarriesTheTV) {
  FakeTV tv;
  FakeBrowser browser;
  TempDir tmp;
  ChildProcess wizard(executablePath(), {},
                      {{"PATH", browser.pathVariable()}, {"TMPDIR", tmp.path().string()}});
  HttpReply page;
  waitUntil([&] { return (page = httpGet("/")).status != 0; });
  ASSERT_EQ(page.status, 200) << wizard.err();
  EventStreamClient events;
  HttpReply reply = httpRequest({.method = "POST",
                                 .target = "/api/connect",
                                 .headers = {{"X-Kivano-Token", tokenFromPage(page.body)}},
                                 .body = R"({"ip":"127.0.0.2"})"});
  ASSERT_EQ(reply.status, 204);
  auto event = events.waitFor("tvConnected", 12s);
  ASSERT_TRUE(event);
  const auto& payload = event->at("payload");
  EXPECT_EQ(payload.at("ok").as_bool(), true);
  EXPECT_EQ(payload.at("ip").as_string(), "127.0.0.2");
  EXPECT_EQ(payload.at("banner").as_string(), "Samsung QE55Q80T");
  EXPECT_EQ(payload.at("duid").as_string(), "1.0#AbCdEfGhIjKlMnOp+/=_-");
  EXPECT_EQ(payload.at("localIp").as_string(), "127.0.0.1");
  EXPECT_EQ(tv.servicesOpened(), (std::vector<std::string>{"shell:0 getduid", "capability:"}));
}

}  // namespace
}  // namespace kivano::test
