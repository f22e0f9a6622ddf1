// The install's sign-in wait in-process, with a shortened deadline: the user never returns from
// the account service.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <fstream>
#include <future>
#include <new>
#include <optional>
#include <sstream>
#include <thread>

#include "install/install.h"
#include "platform/cpu_pool.h"
#include "run/app.h"
#include "signin/callback_listener.h"
#include "support/failing_allocations.h"
#include "support/http_client.h"
#include "support/process.h"
#include "support/wait_until.h"
#include "words/next_steps.h"

namespace kivano {
namespace {

using namespace std::chrono_literals;

// Everything published to the queue so far, one "name payload" line per event.
std::vector<std::string> publishedEvents(EventQueue& queue) {
  std::vector<std::string> events;
  for (Event event; queue.try_receive([&](auto, Event e) { event = std::move(e); });) {
    events.push_back(event.name + " " + toJson(*event.payload));
  }
  return events;
}

TEST(InstallSignIn, DeadlineEndsTheInstallWithItsMessage) {
  test::FakeBrowser browser;
  ::setenv("PATH", browser.pathVariable().c_str(), 1);
  ::setenv("KIVANO_ACCOUNT_HOST", "account.example.invalid", 1);

  boost::asio::io_context io;
  App app(io.get_executor(), std::string(32, 'a'), "");
  auto queue = std::make_shared<EventQueue>(io, kQueueRoom);
  app.subscribe(queue);

  const auto started = std::chrono::steady_clock::now();
  boost::asio::co_spawn(io, runInstallCommand(app, {{"ip", "127.0.0.2"}, {"duid", "D1"}}, 500ms),
                        boost::asio::detached);
  io.run();
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 500ms);
  // run() returns once the key that the install started on the CPU pool is made and dropped too:
  // a few seconds on a loaded machine; a listener that lingered would hold it for good.
  EXPECT_LT(took, 30s);

  EXPECT_EQ(
      publishedEvents(*queue),
      (std::vector<std::string>{
          R"(installProgress {"message":"Samsung hesabı açılıyor","percent":5,"stage":"auth"})",
          R"(installError {"explanation":"Samsung girişi 10 dakika içinde tamamlanmadı. Tekrar deneyin.",)"
          R"("family":"signin_timeout","message":"Samsung girişi 10 dakika içinde tamamlanmadı. Tekrar deneyin.","stage":"failed"})"}));
  EXPECT_FALSE(app.attendance().installing);
  test::waitUntil([&] { return !browser.urls().empty(); });
  ASSERT_EQ(browser.urls().size(), 1u);
  EXPECT_EQ(browser.urls()[0].rfind("https://account.example.invalid/mobile/account/check.do", 0),
            0u);
}

// Memory that runs out inside the install (here: building the sign-in page address from a huge
// account host) still ends it with "installError", clears `installing` and stops the sign-in
// listener, so that the user can start again at once.
TEST(InstallSignIn, AnUnexpectedFailureStillEndsWithInstallError) {
  test::FakeBrowser browser;
  ::setenv("PATH", browser.pathVariable().c_str(), 1);
  ::setenv("KIVANO_ACCOUNT_HOST", std::string(2 * 1024 * 1024, 'a').c_str(), 1);

  boost::asio::io_context io;
  App app(io.get_executor(), std::string(32, 'a'), "");
  auto queue = std::make_shared<EventQueue>(io, kQueueRoom);
  app.subscribe(queue);
  const auto started = std::chrono::steady_clock::now();
  {
    test::FailingAllocations outOfMemory(1024 * 1024);
    boost::asio::co_spawn(io, runInstallCommand(app, {{"ip", "127.0.0.2"}, {"duid", "D1"}}, 60s),
                          boost::asio::detached);
    io.run();
  }
  ::setenv("KIVANO_ACCOUNT_HOST", "account.example.invalid", 1);
  // The listener did not linger for the 60 s sign-in wait (the key made meanwhile may take a
  // few seconds on a loaded machine).
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);

  EXPECT_EQ(
      publishedEvents(*queue),
      (std::vector<std::string>{
          R"(installProgress {"message":"Samsung hesabı açılıyor","percent":5,"stage":"auth"})",
          R"(installError {"explanation":"Kurulum beklenmedik bir hata yüzünden durdu. Tekrar )"
          R"(deneyin. )" +
              askForHelpSentence() +
              R"(","family":"generic",)"
              R"("message":"install stopped by an unexpected failure: std::bad_alloc",)"
              R"("stage":"failed"})"}));
  EXPECT_FALSE(app.attendance().installing);
}

// An install on an I/O thread of its own, with a fake browser and a certificate service that
// refuses connections; the test plays the user's browser (sign-in, cancel).
class InstallOnThread {
 public:
  explicit InstallOnThread(KeyMaker makeKey = {}) {
    ::setenv("PATH", browser_.pathVariable().c_str(), 1);
    ::setenv("KIVANO_ACCOUNT_HOST", "account.example.invalid", 1);
    ::setenv("KIVANO_CERT_HOST", "127.0.0.1:1", 1);
    app_ = std::make_unique<App>(io_.get_executor(), std::string(32, 'a'), "");
    queue_ = std::make_shared<EventQueue>(io_, kQueueRoom);
    app_->subscribe(queue_);
    boost::asio::co_spawn(io_,
                          runInstallCommand(*app_, {{"ip", "127.0.0.2"}, {"duid", "D1"}}, 60s,
                                            KeyStart::withInstall, std::move(makeKey)),
                          boost::asio::detached);
    std::promise<void> ran;
    ran_ = ran.get_future();
    thread_ = std::thread([this, ran = std::move(ran)]() mutable {
      io_.run();
      ran.set_value();
    });
  }

  // An install that ended lets run() return by itself (its listener and key are done too); one
  // that hangs is stopped, and its key waited for before the context goes.
  ~InstallOnThread() {
    const bool ended = ran_.wait_for(10s) == std::future_status::ready;
    if (!ended) io_.stop();
    thread_.join();
    if (!ended) {
      EXPECT_TRUE(finishCpuWork(30s));
    }
    app_->unsubscribe(queue_);
    queue_.reset();
  }

  // "name payload" of each event published so far and up to the one named `last` (or `limit`).
  std::vector<std::string> eventsUntil(const std::string& last, std::chrono::milliseconds limit) {
    test::waitUntil(
        [&] {
          for (Event event; queue_->try_receive([&](auto, Event e) { event = std::move(e); });) {
            events_.push_back(event.name + " " + toJson(*event.payload));
            if (event.name == last) return true;
          }
          return false;
        },
        limit);
    return events_;
  }

  // The browser coming back from the account service with credentials: the listener's page.
  std::string returnFromSignIn() {
    test::HttpReply reply;
    test::waitUntil([&] {
      reply = test::httpRequest({.target = "/signin/callback?access_token=t1&userId=u1&"
                                           "inputEmailID=a%40b.com",
                                 .headers = {{"Host", "localhost:4794"}},
                                 .port = kSignInPort});
      return reply.status != 0;
    });
    return reply.body;
  }

  // The page's "Vazgeç".
  void cancel() {
    boost::asio::co_spawn(io_, handleCancelInstall(*app_, {}), boost::asio::detached);
  }

  bool installing() { return app_->attendance().installing; }

 private:
  test::FakeBrowser browser_;
  std::unique_ptr<App> app_;  // outlives the I/O context and the tasks left in it
  boost::asio::io_context io_;
  std::shared_ptr<EventQueue> queue_;
  std::thread thread_;
  std::future<void> ran_;
  std::vector<std::string> events_;
};

bool says(const std::string& page, const std::string& heading) {
  return page.find("<h2>" + heading + "</h2>") != std::string::npos;
}

// Bytes sent on this loopback connection that the other end has not read yet, from the kernel's
// table of TCP sockets (the peer's socket is the one whose addresses are this one's, swapped);
// none when it is not found.
std::optional<std::size_t> unreadByPeer(const boost::asio::ip::tcp::socket& socket) {
  auto hex = [](const boost::asio::ip::tcp::endpoint& at) {
    // The table prints an IPv4 address as the 32-bit value in memory (little-endian here).
    const auto bytes = at.address().to_v4().to_bytes();
    char text[16];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X:%04X", bytes[3], bytes[2], bytes[1],
                  bytes[0], at.port());
    return std::string(text);
  };
  const std::string local = hex(socket.remote_endpoint()), remote = hex(socket.local_endpoint());
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the column names
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, from, to, state, queues;
    fields >> slot >> from >> to >> state >> queues;
    if (from == local && to == remote) {
      return std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16);
    }
  }
  return std::nullopt;
}

// A key maker that throws (memory that ran out, an OpenSSL failure raised as an exception) ends
// the install with its Turkish message instead of leaving it at "cert_csr" for good.
TEST(InstallSignIn, AKeyThatCannotBeMadeEndsTheInstall) {
  InstallOnThread install([]() -> Result<PrivateKey> { throw std::bad_alloc(); });
  ASSERT_EQ(install.eventsUntil("installProgress", 10s).size(), 1u);
  EXPECT_TRUE(says(install.returnFromSignIn(), "Samsung hesabınız doğrulandı"));
  const auto events = install.eventsUntil("installError", 10s);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(
      events[1],
      R"(installProgress {"message":"TV için anahtar hazırlanıyor","percent":15,"stage":"cert_csr"})");
  EXPECT_EQ(
      events[2],
      R"(installError {"explanation":"Kurulum için gereken güvenlik anahtarı bu bilgisayarda )"
      R"(oluşturulamadı. Tekrar deneyin; olmazsa bilgisayarı yeniden başlatıp bir kez daha deneyin. )" +
          askForHelpSentence() +
          R"(",)"
          R"("family":"key_failed","message":"TV için anahtar hazırlanamadı (std::bad_alloc). )"
          R"(Tekrar deneyin.","stage":"failed"})");
  EXPECT_FALSE(install.installing());
}

// Credentials arrive, the tab says "doğrulandı", and a cancel during the 300 ms hand-over comes
// too late: the install goes on (here to the certificate service, which refuses connections).
TEST(InstallSignIn, ACancelAfterTheCredentialsWereTakenIsRefused) {
  InstallOnThread install;
  ASSERT_EQ(install.eventsUntil("installProgress", 10s).size(), 1u);
  EXPECT_TRUE(says(install.returnFromSignIn(), "Samsung hesabınız doğrulandı"));
  install.cancel();
  const auto events = install.eventsUntil("installError", 30s);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[1].rfind("installProgress {\"message\":\"TV için anahtar hazırlanıyor\"", 0), 0u)
      << events[1];
  EXPECT_EQ(events.back().rfind("installError ", 0), 0u) << events.back();
  for (const auto& event : events) EXPECT_EQ(event.rfind("installCancelled", 0), std::string::npos);
}

// The user cancels while a callback is on its way (its head read, its body not yet): the install
// ends as cancelled, and that tab is not told "doğrulandı".
TEST(InstallSignIn, CredentialsAfterTheCancelAreNotAccepted) {
  namespace asio = boost::asio;
  namespace http = boost::beast::http;
  InstallOnThread install;
  ASSERT_EQ(install.eventsUntil("installProgress", 10s).size(), 1u);
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  ASSERT_TRUE(test::waitUntil([&] {
    boost::system::error_code ec;
    socket.close(ec);
    socket.connect({asio::ip::make_address_v4("127.0.0.1"), kSignInPort}, ec);
    return !ec;
  }));
  const std::string body = "access_token=t1&userId=u1&inputEmailID=a%40b.com";
  asio::write(socket, asio::buffer("POST /signin/callback HTTP/1.1\r\nHost: localhost:4794\r\n"
                                   "Content-Type: application/x-www-form-urlencoded\r\n"
                                   "Content-Length: " +
                                   std::to_string(body.size()) + "\r\n\r\n"));
  // The listener took the head off the connection; the cancel posted now comes after it.
  ASSERT_TRUE(test::waitUntil([&] { return unreadByPeer(socket) == 0; }));
  install.cancel();
  const auto events = install.eventsUntil("installCancelled", 10s);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1], R"(installCancelled {"duid":"D1","ip":"127.0.0.2"})");

  asio::write(socket, asio::buffer(body));
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> page;
  http::read(socket, buffer, page);
  EXPECT_FALSE(says(page.body(), "Samsung hesabınız doğrulandı"));
  EXPECT_TRUE(says(page.body(), "Kurulum durduruldu"));
}

// The server stops with an error while the key is being made (it starts with the install): the
// pool work must not hand its result to an I/O context or a record that are gone (the sanitizer
// build sees a use after free).
TEST(InstallSignIn, StoppingDuringKeyGenerationLeavesNothingBehind) {
  test::FakeBrowser browser;
  ::setenv("PATH", browser.pathVariable().c_str(), 1);
  ::setenv("KIVANO_ACCOUNT_HOST", "account.example.invalid", 1);
  ::setenv("KIVANO_CERT_HOST", "127.0.0.1:1", 1);

  auto io = std::make_unique<boost::asio::io_context>();
  auto app = std::make_unique<App>(io->get_executor(), std::string(32, 'a'), "");
  auto queue = std::make_shared<EventQueue>(*io, kQueueRoom);
  app->subscribe(queue);
  boost::asio::co_spawn(*io, runInstallCommand(*app, {{"ip", "127.0.0.2"}, {"duid", "D1"}}, 60s),
                        boost::asio::detached);
  std::thread serving([&] { io->run(); });
  ASSERT_TRUE(test::waitUntil([&] { return queue->try_receive([](auto, Event) {}); }));

  // What runWizard does when the server stops with an error; the record goes last.
  io->stop();
  serving.join();
  EXPECT_TRUE(finishCpuWork(30s));
  // The event streams' queues belong to the I/O context: they go before it, as the streams'
  // tasks do in the program.
  app->unsubscribe(queue);
  queue.reset();
  io.reset();
  EXPECT_FALSE(app->attendance().installing);
  app.reset();
}

}  // namespace
}  // namespace kivano
