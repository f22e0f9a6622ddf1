// The real executable as a user starts it: start-up, hand-off, a port held by another program,
// the page with its bridge, the asset rules, the event stream and the gates in front of the
// commands.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <fstream>
#include <optional>
#include <regex>
#include <thread>

#include "platform/assets.h"
#include "support/http_client.h"
#include "support/process.h"
#include "support/test_paths.h"
#include "support/wait_until.h"

namespace kivano::test {
namespace {

using namespace std::chrono_literals;

// Each test starts a copy of its own. The process is declared after the fake browser and the
// temporary directory, so it is destroyed before the two things it was started with.
class WizardProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    // The child finds the fake browser through PATH and writes its log under TMPDIR, where
    // logText() looks for it.
    wizard_ = std::make_unique<ChildProcess>(
        executablePath(), std::vector<std::string>{},
        std::map<std::string, std::string>{{"PATH", browser_.pathVariable()},
                                           {"TMPDIR", tmp_.path().string()}});
    // Status 0 stands for no reply yet, so any real status ends the wait. If none comes, the
    // assertion below fails and prints what the program wrote to stderr.
    waitUntil([] { return httpGet("/guide.html").status != 0; });
    ASSERT_EQ(httpGet("/guide.html").status, 200) << wizard_->err();
  }

  // A log that does not exist reads as an empty string, not as an error.
  std::string logText() const {
    std::ifstream in(tmp_.path() / "kivano-tv-kurulum.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  FakeBrowser browser_;
  TempDir tmp_;
  std::unique_ptr<ChildProcess> wizard_;
};

TEST_F(WizardProcess, StartsLogsOpensTheBrowserAndHandsOffToTheRunningCopy) {
  waitUntil([&] { return !browser_.urls().empty(); });  // the opener waits 300 ms first
  EXPECT_EQ(browser_.urls(), std::vector<std::string>{"http://127.0.0.1:47940/"});
  // A browser that inherited the listening socket would keep the port taken after the program has
  // ended.
  EXPECT_EQ(browser_.inheritedSockets(), 0);
  // The version and the system first, then the start.
  EXPECT_TRUE(std::regex_search(
      logText(),
      std::regex(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d Kivano TV Kurulum \S+ on .+\n)"
                 R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d Kivano TV Kurulum started, host IP \S*\n)")))
      << logText();

  // A second start points the browser at the first copy and leaves its log alone.
  std::string logBefore = logText();
  // It shares PATH and TMPDIR with the first copy, so a browser it opens is counted in the same
  // list and a line it logs would show in the same file.
  auto second =
      runProcess(executablePath(), {"--any-argument"},
                 {{"PATH", browser_.pathVariable()}, {"TMPDIR", tmp_.path().string()}}, 10s);
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(browser_.urls().size(), 2u);
  EXPECT_EQ(logText(), logBefore);
  EXPECT_EQ(httpGet("/").status, 200);
  // A zero wait only polls: no exit code means that the first copy is still running.
  EXPECT_FALSE(wizard_->wait(0ms).has_value());
}

TEST_F(WizardProcess, ServesThePageWithOneBridgeBeforeItsFirstScript) {
  HttpReply root = httpGet("/");
  ASSERT_EQ(root.status, 200);
  EXPECT_EQ(root.headers["content-type"], "text/html; charset=utf-8");
  EXPECT_EQ(root.headers["cache-control"], "no-store");
  // The bodies contain the token, so equality also shows that one running copy gives the same
  // token in each of these replies.
  EXPECT_EQ(httpGet("/index.html?x=1").body, root.body);
  EXPECT_EQ(httpRequest({.method = "POST", .target = "/"}).body, root.body);

  const std::string& page = root.body;
  std::string stored(*embeddedFile("guide.html"));
  size_t bridge = page.find("<script>\n(function () {");
  ASSERT_NE(bridge, std::string::npos);
  // Equal first and last positions rule out a second token. Both would also be npos if there were
  // none, which the TOKEN pattern below excludes.
  EXPECT_EQ(page.find("var TOKEN = "), page.rfind("var TOKEN = "));
  EXPECT_EQ(page.find("<script>"), bridge);
  // The page's own script follows the bridge element directly.
  size_t bridgeEnd = page.find("</script>", bridge);
  // 20 is the length of the expected text: 9 for the closing tag, 1 for the line break, 2 spaces
  // and 8 for the opening tag.
  EXPECT_EQ(page.substr(bridgeEnd, 20), "</script>\n  <script>");
  EXPECT_TRUE(std::regex_search(page, std::regex(R"(var TOKEN = "[0-9a-f]{32}";)")));
  // The address may be empty, so the page must be served even when no host IP was found.
  EXPECT_TRUE(std::regex_search(page, std::regex(R"(var HOST_IP = "[0-9.]*";)")));
  for (const char* phoneWording :
       {"Bu cihaz ve TV aynı Wi-Fi ağında olsun", "TV açık ve bu cihazla aynı Wi-Fi'da mı?",
        "Bu sayılar, bu cihazın ev ağındaki adresidir."}) {
    EXPECT_EQ(page.find(phoneWording), std::string::npos) << phoneWording;
  }
  EXPECT_EQ(httpGet("/guide.html").body, stored);
}

TEST_F(WizardProcess, NeverHandsOutThePackageOrTheCertificate) {
  // The same files are asked for plainly, through dot segments and doubled slashes, and with an
  // encoded dot (%2e), so a rule that compares only the raw target would let some through.
  for (const char* target :
       {"/KivanoSamsung.wgt", "/vd_tizen_dev_public2.crt", "/x.crt", "/poster/../KivanoSamsung.wgt",
        "//KivanoSamsung.wgt", "/./vd_tizen_dev_public2.crt", "/KivanoSamsung%2ewgt",
        "/%2e%2e/KivanoSamsung.wgt"}) {
    HttpReply reply = httpGet(target);
    // A path that is not in its clean form may be answered with a redirect first. One hop is
    // followed, and the clean path must then end in 404.
    if (reply.status == 301) reply = httpGet(reply.headers["location"]);
    EXPECT_EQ(reply.status, 404) << target;
    EXPECT_EQ(reply.body,
              "Bu adreste bir sayfa yok. Kivano TV Kurulum sayfasını http://127.0.0.1:47940/ "
              "adresinden açın.\n")
        << target;
  }
  // The "." is dropped and ".." takes "poster" away, which leaves /guide.html; the query is
  // carried over unchanged.
  HttpReply redirect = httpGet("/poster/./../guide.html?a=b");
  EXPECT_EQ(redirect.status, 301);
  EXPECT_EQ(redirect.headers["location"], "/guide.html?a=b");
  EXPECT_EQ(httpGet("/no-such-file.svg").status, 404);
}

// Any web page can send the browser to a crafted path; the redirect to the clean path must
// neither add header lines nor lead to another site.
TEST_F(WizardProcess, RedirectsStayOnThisOriginWithoutInjectedHeaders) {
  // Paths are decoded, cleaned and encoded again: %0d%0a comes back as %0D%0A, never as a raw line
  // break. "/.//%2F%2Fevil.example" shrinks to one leading slash, because browsers read
  // "//evil.example" as another host, and they treat a backslash like a slash, so it stays %5C. An
  // encoded "?" stays %3F, or it would start the query; the real query keeps its lower-case
  // escapes.
  struct Case {
    const char *target, *location;
  } cases[] = {
      {"//%0d%0aSet-Cookie:%20x=y", "/%0D%0ASet-Cookie:%20x=y"},
      {"//%5Cevil.example", "/%5Cevil.example"},
      {"/.//%2F%2Fevil.example", "/evil.example"},
      {"/./a%20b%3F?q=%0d%0a", "/a%20b%3F?q=%0d%0a"},
  };
  for (const auto& c : cases) {
    HttpReply reply = httpGet(c.target);
    EXPECT_EQ(reply.status, 301) << c.target;
    EXPECT_EQ(reply.headers["location"], c.location) << c.target;
    EXPECT_EQ(reply.headers.count("set-cookie"), 0u) << c.target;
  }
}

TEST_F(WizardProcess, RefusesForeignHostsAndUnguardedCommands) {
  HttpReply rebound = httpRequest({.headers = {{"Host", "attacker.example:47940"}}});
  EXPECT_EQ(rebound.status, 403);
  EXPECT_EQ(rebound.body,
            "Bu istek kabul edilmedi. Kivano TV Kurulum sayfasını http://127.0.0.1:47940/ "
            "adresinden açın.\n");
  // Host names are compared without regard to case.
  EXPECT_EQ(httpRequest({.headers = {{"Host", "LOCALHOST:47940"}}}).status, 200);

  std::string token = tokenFromPage(httpGet("/").body);
  ASSERT_EQ(token.size(), 32u);
  // A GET is refused even with the right token, and a POST is refused without one, so neither the
  // method nor the token is enough alone.
  for (const char* path : {"/api/scan", "/api/connect", "/api/install"}) {
    EXPECT_EQ(httpGet(path).status, 403) << path;
    EXPECT_EQ(httpRequest({.method = "GET", .target = path, .headers = {{"X-Kivano-Token", token}}})
                  .status,
              403);
    EXPECT_EQ(httpRequest({.method = "POST", .target = path}).status, 403);
  }
}

TEST_F(WizardProcess, EventStreamSaysHelloAtOnceAndAsksForAQuickReconnect) {
  EventStreamClient events;
  // In an event stream a line that starts with a colon is a comment, which the page never sees as
  // an event; "retry" sets the browser's reconnect delay in milliseconds.
  EXPECT_EQ(events.nextLine(10s), ": hello");
  EXPECT_EQ(events.nextLine(10s), "retry: 1000");
}

TEST_F(WizardProcess, TellsWhoItIsWithoutAToken) {
  HttpReply about = httpGet("/api/about");
  EXPECT_EQ(about.status, 200);
  EXPECT_EQ(about.headers["content-type"], "application/json");
  // The port test below sends this same JSON with status 404, and there it must not pass for our
  // copy.
  EXPECT_EQ(about.body, R"({"name":"Kivano TV Kurulum"})");
}

// Another program listening on 127.0.0.1:47940, answering as it likes, on a thread of its own.
class OtherProgram {
 public:
  enum class Manner { closesAtOnce, staysSilent, answers };

  // The port is bound and listening before the constructor returns, so a program started next
  // finds it taken. The accept loop is spawned before the thread starts, because run() returns at
  // once when there is no work.
  explicit OtherProgram(Manner manner, std::string answer = {}) {
    namespace asio = boost::asio;
    acceptor_.open(asio::ip::tcp::v4());
    // Connections closed in an earlier case may linger in the system, and without this option they
    // could make the bind fail.
    acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    acceptor_.bind({asio::ip::make_address_v4("127.0.0.1"), 47940});
    acceptor_.listen();
    asio::co_spawn(io_, serve(manner, std::move(answer)), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
  }
  // The accept loop never ends by itself, so the context is stopped first; the join must come
  // before the members that the thread uses are destroyed.
  ~OtherProgram() {
    io_.stop();
    if (thread_.joinable()) thread_.join();
  }

 private:
  boost::asio::awaitable<void> serve(Manner manner, std::string answer) {
    namespace asio = boost::asio;
    for (;;) {
      asio::ip::tcp::socket socket = co_await acceptor_.async_accept(asio::use_awaitable);
      // Leaving the round destroys the socket, which closes the connection without a byte sent.
      if (manner == Manner::closesAtOnce) continue;
      if (manner == Manner::staysSilent) {
        // Keeping the socket holds the connection open, so the other side waits without an answer
        // or an end.
        held_.push_back(std::move(socket));
        continue;
      }
      std::string request;
      // The request is read up to its blank line first, since closing a socket with unread data
      // can reset the connection and lose the answer.
      co_await asio::async_read_until(socket, asio::dynamic_buffer(request), "\r\n\r\n",
                                      asio::use_awaitable);
      co_await asio::async_write(socket, asio::buffer(answer), asio::use_awaitable);
    }
  }

  // The context is declared first and so destroyed last, after the acceptor and the held sockets
  // that depend on it.
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_{io_};
  std::vector<boost::asio::ip::tcp::socket> held_;
  std::thread thread_;
};

// Content-Length counts bytes, not letters: "Yazıcı ayarları" has 15 letters and spaces but takes
// 18 bytes in UTF-8, as each "ı" takes two.
std::string httpAnswer(std::string_view status, std::string_view type, std::string_view body) {
  return "HTTP/1.1 " + std::string(status) + "\r\nContent-Type: " + std::string(type) +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
         std::string(body);
}

// What holds the port is not our running copy: the browser would show a stranger's page, so the
// program says why it cannot start, opens nothing, leaves no log behind and ends with 1.
TEST(PortHeldByAnotherProgram, SaysSoAndEndsWithOne) {
  using Manner = OtherProgram::Manner;
  // The last two cases each get one half right, the status or the name, so the program must check
  // both.
  struct Case {
    const char* name;
    Manner manner;
    std::string answer;
  } cases[] = {
      {"closes each connection", Manner::closesAtOnce, {}},
      {"never answers", Manner::staysSilent, {}},
      {"serves its own page", Manner::answers,
       httpAnswer("200 OK", "text/html", "<html><body>Yazıcı ayarları</body></html>")},
      {"another program's name", Manner::answers,
       httpAnswer("200 OK", "application/json", R"({"name":"Baska Program"})")},
      {"our name with another status", Manner::answers,
       httpAnswer("404 Not Found", "application/json", R"({"name":"Kivano TV Kurulum"})")},
  };
  const std::string message =
      "Kivano TV Kurulum başlatılamadı: bu bilgisayardaki başka bir program 47940 bağlantı "
      "noktasını kullanıyor. O programı kapatın ya da bilgisayarı yeniden başlatıp tekrar "
      "deneyin.\n";
  for (const auto& c : cases) {
    // Everything is new in each round, so the URLs and the log belong to one case. The port holder
    // is declared last and goes first, which frees the port for the next round.
    FakeBrowser browser;
    TempDir tmp;
    OtherProgram other(c.manner, c.answer);
    auto run = runProcess(executablePath(), {},
                          {{"PATH", browser.pathVariable()}, {"TMPDIR", tmp.path().string()}}, 60s);
    EXPECT_EQ(run.exitCode, 1) << c.name << "\n" << run.err;
    // The message for the user must be the last thing on stderr; the technical line checked next
    // comes somewhere before it.
    EXPECT_TRUE(run.err.ends_with(message)) << c.name << "\n" << run.err;
    EXPECT_NE(run.err.find(" port 47940 is held by a program that is not Kivano TV Kurulum"),
              std::string::npos)
        << c.name << "\n"
        << run.err;
    EXPECT_EQ(browser.urls(), std::vector<std::string>{}) << c.name;
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "kivano-tv-kurulum.log")) << c.name;
  }
}

}  // namespace
}  // namespace kivano::test
