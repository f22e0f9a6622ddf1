#include "wizard/event_stream.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http.hpp>
#include <optional>

#include "platform/await.h"
#include "platform/http_toolkit.h"
#include "platform/log.h"

namespace kivano {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using namespace asio::experimental::awaitable_operators;
using std::chrono::steady_clock;

constexpr auto kPingInterval = std::chrono::seconds(15);
constexpr auto kAbandonAfter = std::chrono::seconds(180);

// One chunk of the streamed body; write errors are ignored, the end of the request ends us.
asio::awaitable<void> send(beast::tcp_stream& stream, const std::string& text) {
  co_await asio::async_write(stream, http::make_chunk(asio::buffer(text)), kAwait);
}

std::string dataLine(const Event& event) {
  return "data: {\"event\":" + jsonQuote(event.name) + ",\"payload\":" + toJson(*event.payload) +
         "}\n\n";
}

}  // namespace

asio::awaitable<void> pumpEvents(beast::tcp_stream& stream, EventQueue& queue,
                                 steady_clock::duration pingInterval) {
  asio::steady_timer ping(co_await asio::this_coro::executor);
  auto nextPing = steady_clock::now() + pingInterval;
  for (;;) {
    ping.expires_at(nextPing);
    // When the event and the ping are ready together, the branch that lost is cancelled after it
    // completed; an event it took off the queue is kept here rather than dropped with it.
    std::optional<Event> taken;
    auto receive = [&]() -> asio::awaitable<void> {
      auto [ec, event] = co_await queue.async_receive(kAwait);
      if (!ec) taken = std::move(event);
    };
    co_await (receive() || ping.async_wait(kAwait));
    if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none)
      co_return;
    if (taken) co_await send(stream, dataLine(*taken));
    if (steady_clock::now() >= nextPing) {
      nextPing += pingInterval;
      co_await send(stream, ": ping\n\n");
    }
  }
}

namespace {

// The page never sends anything on this connection: any read completing means it went away.
asio::awaitable<void> waitForClose(beast::tcp_stream& stream) {
  char scratch[512];
  for (;;) {
    auto [ec, n] = co_await stream.async_read_some(asio::buffer(scratch), kAwait);
    if (ec) break;
  }
  // Abort a write that is stuck on a peer that stopped reading.
  boost::system::error_code ignored;
  stream.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  stream.cancel();
}

}  // namespace

asio::awaitable<void> serveEvents(App& app, beast::tcp_stream& stream, unsigned httpVersion) {
  auto queue = std::make_shared<EventQueue>(co_await asio::this_coro::executor, kQueueRoom);
  // Where a running or just ended install stands.
  const std::optional<Event> replay = app.subscribe(queue);
  struct Unsubscribe {
    App& app;
    std::shared_ptr<EventQueue> queue;
    ~Unsubscribe() { app.unsubscribe(queue); }
  } unsubscribe{app, queue};

  http::response<http::empty_body> response{http::status::ok, httpVersion};
  response.set(http::field::content_type, "text/event-stream");
  response.set(http::field::cache_control, "no-store");
  setSecurityHeaders(response);
  response.chunked(true);
  http::response_serializer<http::empty_body> serializer{response};
  auto [ec, n] = co_await http::async_write_header(stream, serializer, kAwait);
  if (ec) co_return;
  // The greeting, and how soon a browser reconnects after the stream breaks (Firefox would wait
  // five seconds).
  co_await send(stream, ": hello\n\nretry: 1000\n\n");
  if (replay) co_await send(stream, dataLine(*replay));
  co_await (pumpEvents(stream, *queue, kPingInterval) || waitForClose(stream));
}

bool isAbandoned(const App& app, steady_clock::time_point now) {
  const App::Attendance seen = app.attendance();
  return seen.openStreams == 0 && !seen.installing && now - seen.lastSeen > kAbandonAfter;
}

asio::awaitable<void> waitUntilAbandoned(App& app, steady_clock::duration checkEvery) {
  asio::steady_timer tick(co_await asio::this_coro::executor);
  auto next = steady_clock::now();
  for (;;) {
    next += checkEvery;
    tick.expires_at(next);
    co_await tick.async_wait(kAwait);
    if (isAbandoned(app, steady_clock::now())) {
      logLine("wizard closed, exiting");
      co_return;
    }
  }
}

}  // namespace kivano
