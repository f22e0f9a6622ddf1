/*
 * Resolves a host name in a separately started coroutine and waits for its handover only until the
 * caller's deadline, so the caller gets either the resolver's result or the time-out error
 * prepared here.
 */
#include "platform/name_lookup.h"

#include <boost/asio/error.hpp>
#include <boost/asio/this_coro.hpp>
#include <utility>

#include "platform/await.h"
#include "platform/handover.h"

namespace kivano {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

asio::awaitable<Result<tcp::resolver::results_type>> lookUpHost(
    std::string host, std::string service, std::chrono::steady_clock::time_point deadline) {
  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  // The task owns its host, service and resolver and captures nothing by reference, because it can
  // still be running after this frame is gone.
  auto answer = startHandover<tcp::resolver::results_type>(
      executor,
      [executor, host = std::move(host),
       service = std::move(service)]() -> asio::awaitable<Result<tcp::resolver::results_type>> {
        tcp::resolver resolver(executor);
        auto [ec, addresses] = co_await resolver.async_resolve(host, service, kAwait);
        if (ec) co_return Error{ec.message(), ErrorCause::lookupFailed};
        co_return std::move(addresses);
      });
  Error late{make_error_code(asio::error::timed_out).message(), ErrorCause::lookupTimedOut};
  co_return co_await answer->take(deadline, std::move(late));
}

}  // namespace kivano
