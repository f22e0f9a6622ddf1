// The event stream at "/api/events": one server-sent-events response per open page. The page
// gets ": hello" at once, ": ping" every 15 s and one "data:" line per event from its queue.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include "run/app.h"

namespace kivano {

// Holds the stream open until the browser goes away. The subscriber exists for exactly that
// time; when it ends, lastSeen moves to now.
boost::asio::awaitable<void> serveEvents(App& app, boost::beast::tcp_stream& stream,
                                         unsigned httpVersion);

// Writes ": ping" every `pingInterval` and one "data:" line for each event taken off the queue,
// until cancelled. Every event taken off the queue is written, also one that arrives together
// with a ping.
boost::asio::awaitable<void> pumpEvents(boost::beast::tcp_stream& stream, EventQueue& queue,
                                        std::chrono::steady_clock::duration pingInterval);

// The abandonment rule: no open stream, no install and more than 180 s since lastSeen.
bool isAbandoned(const App& app, std::chrono::steady_clock::time_point now);

// Checks the rule every `checkEvery` (10 s) and returns once it holds, after logging "wizard
// closed, exiting"; the caller then ends the process with exit code 0.
boost::asio::awaitable<void> waitUntilAbandoned(
    App& app, std::chrono::steady_clock::duration checkEvery = std::chrono::seconds(10));

}  // namespace kivano
