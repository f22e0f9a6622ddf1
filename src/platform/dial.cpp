/*
 * Sets the deadline first, then connects directly when host and port are both numeric, or else
 * through lookUpHost and the endpoints it returns.
 */
#include "platform/dial.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <charconv>
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>

#include "platform/await.h"
#include "platform/name_lookup.h"
#include "platform/transport_error.h"

namespace kivano {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

std::optional<std::uint16_t> portNumber(const std::string& port) {
  std::uint16_t number = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  // Text left over is refused: "80a" parses as 80 but stops at the a. "65536" is out of range, and
  // an empty port fails too.
  if (ec != std::errc{} || end != port.data() + port.size()) return std::nullopt;
  return number;
}

}  // namespace

asio::awaitable<Result<void>> dial(boost::beast::tcp_stream& connection, std::string host,
                                   std::string port,
                                   std::chrono::steady_clock::time_point deadline) {
  connection.expires_at(deadline);
  boost::system::error_code ec;
  const asio::ip::address literal = asio::ip::make_address(host, ec);
  const std::optional<std::uint16_t> number = portNumber(port);
  // An address with a service name as port, such as "http", also goes to the lookup.
  if (!ec && number) {
    std::tie(ec) = co_await connection.async_connect(tcp::endpoint(literal, *number), kAwait);
  } else {
    auto endpoints = co_await lookUpHost(std::move(host), std::move(port), deadline);
    if (!endpoints) co_return endpoints.error();
    // Overwrites the error make_address left in ec for a host name, which would otherwise fail a
    // good connect.
    std::tie(ec, std::ignore) = co_await connection.async_connect(endpoints.value(), kAwait);
  }
  if (ec) co_return dialError(ec);
  co_return Result<void>{};
}

}  // namespace kivano
