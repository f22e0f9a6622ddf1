/*
 * Opens a listening socket, checks which host a request names, and accepts connections while
 * riding out passing shortages. The acceptor belongs to the caller throughout and must be
 * listening, as listenExclusively leaves it, before acceptConnection can take anything from it.
 */
#include "platform/listen.h"

#include <algorithm>
#include <boost/asio/socket_base.hpp>
#include <boost/beast/core/string.hpp>
#include <chrono>
#include <string>

#include "platform/await.h"

namespace kivano {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

bool isPassingAcceptError(const boost::system::error_code& ec) {
  return ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
         ec == asio::error::no_memory || ec == asio::error::connection_aborted ||
         ec == asio::error::connection_reset || ec == asio::error::try_again;
}

}  // namespace

boost::system::error_code listenExclusively(tcp::acceptor& acceptor,
                                            const tcp::endpoint& endpoint) {
  boost::system::error_code ec;
  // The option has to be set between open, which creates the socket, and bind, where it takes
  // effect. The first error makes the later steps fall through.
  acceptor.open(endpoint.protocol(), ec);
#if defined(_WIN32)
  using exclusive_address_use =
      asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
  if (!ec) acceptor.set_option(exclusive_address_use(true), ec);
#else
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
#endif
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  // Closing lets a later call open the acceptor anew; ec is not passed, so the first error
  // survives.
  if (ec) acceptor.close();
  return ec;
}

bool namesLoopbackListener(std::string_view host, unsigned short port) {
  // Compared in two parts rather than against a text built by concatenation, which g++ -O3
  // mistakes for an overflow.
  const std::size_t colon = host.rfind(':');
  // The port is compared as text and must be present: "localhost:8080" matches port 8080, while
  // "localhost" and "localhost:08080" do not.
  if (colon == std::string_view::npos || host.substr(colon + 1) != std::to_string(port)) {
    return false;
  }
  const std::string_view name = host.substr(0, colon);
  return boost::beast::iequals(name, "127.0.0.1") || boost::beast::iequals(name, "localhost");
}

asio::awaitable<std::tuple<boost::system::error_code, tcp::socket>> acceptConnection(
    tcp::acceptor& acceptor) {
  auto pause = std::chrono::milliseconds(5);
  for (;;) {
    auto [ec, socket] = co_await acceptor.async_accept(kAwait);
    // A closed acceptor ends the loop even when the error itself would count as passing.
    if (!ec || !isPassingAcceptError(ec) || !acceptor.is_open()) {
      co_return std::make_tuple(ec, std::move(socket));
    }
    co_await sleepFor(pause);
    // The waits run 5, 10, 20 and so on to 640 ms, then stay at 1000; the next call starts at 5
    // again.
    pause = std::min(pause * 2, std::chrono::milliseconds(1000));
  }
}

}  // namespace kivano
