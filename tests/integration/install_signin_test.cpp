// The install's sign-in wait in-process, with a shortened deadline: the user never returns from
// the account service.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <boost/asio.hpp>
#include <thread>

#include "install/install.h"
#include "run/app.h"
#include "support/failing_allocations.h"
#include "support/process.h"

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
  app.clients.insert(queue);

  const auto started = std::chrono::steady_clock::now();
  boost::asio::co_spawn(io, runInstallCommand(app, {{"ip", "127.0.0.2"}, {"duid", "D1"}}, 500ms),
                        boost::asio::detached);
  io.run();
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 500ms);
  // run() returns once the key that the install started on the CPU pool is made and dropped too.
  EXPECT_LT(took, 5s);

  EXPECT_EQ(
      publishedEvents(*queue),
      (std::vector<std::string>{
          R"(installProgress {"message":"Samsung hesabı açılıyor","percent":5,"stage":"auth"})",
          R"(installError {"explanation":"Samsung girişi 10 dakika içinde tamamlanmadı. Tekrar deneyin.",)"
          R"("family":"signin_timeout","message":"Samsung girişi 10 dakika içinde tamamlanmadı. Tekrar deneyin.","stage":"failed"})"}));
  EXPECT_FALSE(app.installing);
  for (int i = 0; i < 200 && browser.urls().empty(); ++i) std::this_thread::sleep_for(10ms);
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
  app.clients.insert(queue);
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
          R"(installError {"explanation":"Kurulum beklenmedik bir hata yüzünden durdu: )"
          R"(std::bad_alloc","family":"generic","message":"Kurulum beklenmedik bir hata )"
          R"(yüzünden durdu: std::bad_alloc","stage":"failed"})"}));
  EXPECT_FALSE(app.installing);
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
  app->clients.insert(queue);
  boost::asio::co_spawn(*io, runInstallCommand(*app, {{"ip", "127.0.0.2"}, {"duid", "D1"}}, 60s),
                        boost::asio::detached);
  std::thread serving([&] { io->run(); });
  bool started = false;
  for (int i = 0; i < 1000 && !started; ++i) {
    started = queue->try_receive([](auto, Event) {});
    if (!started) std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(started);

  // What runWizard does when the server stops with an error; the record goes last.
  io->stop();
  serving.join();
  finishCpuWork();
  // The event streams' queues belong to the I/O context: they go before it, as the streams'
  // tasks do in the program.
  app->clients.clear();
  queue.reset();
  io.reset();
  EXPECT_FALSE(app->installing);
  app.reset();
}

}  // namespace
}  // namespace kivano
