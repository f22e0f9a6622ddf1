// The install's sign-in wait in-process, with a shortened deadline: the user never returns from
// the account service.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <boost/asio.hpp>
#include <thread>

#include "install/install.h"
#include "run/app.h"
#include "support/process.h"

namespace kivano {
namespace {

using namespace std::chrono_literals;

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

  std::vector<std::string> events;
  for (Event event; queue->try_receive([&](auto, Event e) { event = std::move(e); });) {
    events.push_back(event.name + " " + toJson(*event.payload));
  }
  EXPECT_EQ(
      events,
      (std::vector<std::string>{
          R"(installProgress {"message":"Samsung hesabı açılıyor","percent":5,"stage":"auth"})",
          R"(installError {"message":"Samsung girişi 10 dakika içinde tamamlanmadı. Tekrar deneyin.","stage":"failed"})"}));
  EXPECT_FALSE(app.installing);
  for (int i = 0; i < 200 && browser.urls().empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(browser.urls().size(), 1u);
  EXPECT_EQ(browser.urls()[0].rfind("https://account.example.invalid/mobile/account/check.do", 0),
            0u);
}

}  // namespace
}  // namespace kivano
