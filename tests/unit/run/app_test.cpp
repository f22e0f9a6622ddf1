// The application record's promises to the tasks that share it, driven from threads of their own.
#include "run/app.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <optional>
#include <thread>
#include <vector>

namespace kivano {
namespace {

int percentOf(const Event& event) {
  return static_cast<int>(
      std::get<std::int64_t>(std::get<Map>(event.payload->data()).at("percent").data()));
}

// A stream that opens while the install publishes gets the latest install event replayed and the
// next one queued: one more than the replayed, never the same again (replayed and queued) nor a
// later one (an event between the two, lost for that page).
TEST(App, AStreamGetsEachInstallEventReplayedOrQueuedNeverBothNorNeither) {
  boost::asio::io_context io;
  App app(io.get_executor(), std::string(32, 'a'), "");
  ASSERT_TRUE(app.tryStartInstall());
  app.progress("auth", 0, "");
  testing::internal::CaptureStderr();  // every event's log line
  constexpr int kEvents = 20000;
  std::thread install([&] {
    for (int percent = 1; percent <= kEvents; ++percent) app.progress("push", percent, "");
  });
  std::vector<std::pair<int, std::shared_ptr<EventQueue>>> streams;
  for (int i = 0; i < 300; ++i) {
    auto queue = std::make_shared<EventQueue>(io, kQueueRoom);
    const std::optional<Event> replay = app.subscribe(queue);
    ASSERT_TRUE(replay);
    streams.emplace_back(percentOf(*replay), queue);
    std::this_thread::yield();
  }
  install.join();
  testing::internal::GetCapturedStderr();
  for (const auto& [replayed, queue] : streams) {
    std::optional<Event> first;
    (void)queue->try_receive([&](auto, Event event) { first = std::move(event); });
    if (replayed == kEvents) {
      EXPECT_FALSE(first) << "the last event, replayed and queued";
    } else {
      ASSERT_TRUE(first);
      EXPECT_EQ(percentOf(*first), replayed + 1) << "after the replayed " << replayed;
    }
    app.unsubscribe(queue);
  }
  app.endInstall();
}

// The wait for the sign-in is a state of its own: "Vazgeç" and "Giriş sayfasını tekrar aç" act
// only while it lasts. The cancel runs outside the record's lock, so it may reach the record
// itself (here it ends the wait, as the install's task does once the listener stopped).
TEST(App, TheSignInWaitsFromItsStartToItsEnd) {
  boost::asio::io_context io;
  App app(io.get_executor(), std::string(32, 'a'), "");
  int cancels = 0;
  app.cancelSignIn();  // nothing waits: nothing to cancel
  EXPECT_FALSE(app.signInWaiting());

  app.beginSignInWait([&] {
    ++cancels;
    EXPECT_TRUE(app.signInWaiting());
    app.endSignInWait();
  });
  EXPECT_TRUE(app.signInWaiting());
  app.cancelSignIn();
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(app.signInWaiting());
  app.cancelSignIn();
  EXPECT_EQ(cancels, 1) << "a wait that ended is not cancelled again";
}

}  // namespace
}  // namespace kivano
