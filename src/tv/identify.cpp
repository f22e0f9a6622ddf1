#include "tv/identify.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/error.hpp>
#include <memory>
#include <optional>

#include "platform/await.h"
#include "platform/transport_error.h"
#include "tv/streams.h"

namespace kivano {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kConnectDialTimeout = 4500ms;
constexpr std::chrono::seconds kConnectDeadline = 10s;
constexpr std::chrono::seconds kProbeDeadline = 8s;

// A TV whose identification succeeded, as reported to the page.
DiscoveredTV identified(const std::string& address, const Packet& answer, std::string duid,
                        std::string localIp) {
  DiscoveredTV tv;
  tv.IP = address;
  tv.Banner = cleanBanner(answer.payload);
  tv.DUID = std::move(duid);
  tv.LocalIP = std::move(localIp);
  return tv;
}

// Our end of the connection, as the TV sees it; an IPv4 address in IPv6 form is given as IPv4.
std::string localAddress(SdbConnection& connection) {
  boost::system::error_code ec;
  auto address = connection.socket().local_endpoint(ec).address();
  if (ec) return {};
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  return address.to_string();
}

// One name lookup. The system resolver cannot be interrupted, so the lookup runs on a task of
// its own that keeps what it needs, and the dial stops waiting for it at the deadline.
struct Lookup {
  explicit Lookup(const asio::any_io_executor& executor) : resolver(executor), done(executor) {}
  tcp::resolver resolver;
  asio::steady_timer done;  // expires at the deadline; cancelled when the answer is in
  std::optional<Result<tcp::resolver::results_type>> answer;
};

asio::awaitable<Result<tcp::resolver::results_type>> lookUp(
    std::string host, unsigned short port, std::chrono::steady_clock::time_point deadline) {
  auto executor = co_await asio::this_coro::executor;
  auto lookup = std::make_shared<Lookup>(executor);
  lookup->done.expires_at(deadline);
  asio::co_spawn(
      executor,
      [lookup, host, port]() -> asio::awaitable<void> {
        auto [ec, endpoints] =
            co_await lookup->resolver.async_resolve(host, std::to_string(port), kAwait);
        if (ec) {
          lookup->answer.emplace(Error{ec.message()});
        } else {
          lookup->answer.emplace(std::move(endpoints));
        }
        lookup->done.cancel();
      },
      asio::detached);
  co_await lookup->done.async_wait(kAwait);
  if (!lookup->answer) {
    co_return Error{boost::beast::make_error_code(boost::beast::error::timeout).message(),
                    ErrorCause::noAnswer};
  }
  co_return std::move(*lookup->answer);
}

}  // namespace

asio::awaitable<Result<boost::beast::tcp_stream>> dialPort(std::string address, unsigned short port,
                                                           std::chrono::milliseconds timeout) {
  boost::beast::tcp_stream connection(co_await asio::this_coro::executor);
  connection.expires_after(timeout);
  boost::system::error_code ec;
  const asio::ip::address literal = asio::ip::make_address(address, ec);
  if (!ec) {
    std::tie(ec) = co_await connection.async_connect(tcp::endpoint(literal, port), kAwait);
  } else if (address.find(':') != std::string::npos) {
    // Bracketed as an IPv6 literal but not one (for example "a.b.c.d:port"): nothing to look up.
    co_return Error{ec.message()};
  } else {
    auto endpoints = co_await lookUp(address, port, std::chrono::steady_clock::now() + timeout);
    if (!endpoints) co_return endpoints.error();
    std::tie(ec, std::ignore) = co_await connection.async_connect(endpoints.value(), kAwait);
  }
  if (ec) co_return dialError(ec);
  connection.expires_never();
  co_return std::move(connection);
}

asio::awaitable<Result<SdbConnection>> dialTV(std::string address,
                                              std::chrono::milliseconds timeout) {
  auto dialed = co_await dialPort(std::move(address), kSdbPort, timeout);
  if (!dialed) co_return dialed.error();
  SdbConnection connection(std::move(dialed).value());
  co_return std::move(connection);
}

asio::awaitable<Probe> probeAddress(std::string address, std::chrono::milliseconds dialTimeout) {
  auto dialed = co_await dialTV(address, dialTimeout);
  if (!dialed) co_return Probe{};
  SdbConnection connection = std::move(dialed).value();  // closed when it goes out of scope
  connection.expires_after(kProbeDeadline);
  Probe probe{std::nullopt, localAddress(connection)};

  auto answer = co_await handshake(connection);
  probe.noHandshake = !answer;
  if (!answer) co_return probe;
  auto reading = co_await readDUID(connection);
  if (reading.error) co_return probe;
  probe.tv = identified(address, answer.value(), std::move(reading.duid), probe.localIp);
  co_return probe;
}

asio::awaitable<std::optional<DiscoveredTV>> probeTV(std::string address,
                                                     std::chrono::milliseconds dialTimeout) {
  co_return (co_await probeAddress(std::move(address), dialTimeout)).tv;
}

asio::awaitable<ConnectAttempt> connectAndIdentify(std::string address) {
  auto dialed = co_await dialTV(address, kConnectDialTimeout);
  if (!dialed) co_return ConnectAttempt{dialed.error(), {}};
  SdbConnection connection = std::move(dialed).value();  // closed when it goes out of scope
  connection.expires_after(kConnectDeadline);
  const std::string localIp = localAddress(connection);

  auto answer = co_await handshake(connection);
  if (!answer) co_return ConnectAttempt{answer.error(), localIp};
  auto reading = co_await readDUID(connection);
  if (reading.error) co_return ConnectAttempt{*reading.error, localIp};
  if (reading.duid.empty()) {
    co_return ConnectAttempt{
        Error{"TV bağlantısı kuruldu ancak DUID okunamadı (" + reading.raw + ")"}, localIp};
  }
  co_return ConnectAttempt{identified(address, answer.value(), std::move(reading.duid), localIp),
                           localIp};
}

asio::awaitable<Result<DiscoveredTV>> connectAndReadDUID(std::string address) {
  co_return (co_await connectAndIdentify(std::move(address))).tv;
}

asio::awaitable<DuidReading> readDUID(SdbConnection& connection) {
  auto first = co_await runService(connection, kGetDuidStream, kGetDuidService);
  if (first.error) co_return DuidReading{{}, std::move(first.output), std::move(first.error)};

  std::string text(trimSpace(first.output));
  if (needsSecondDuidService(text)) {
    // Only what the second service printed counts, even if it failed.
    auto second = co_await runService(connection, kDuidGadgetStream, kDuidGadgetService);
    text = std::string(trimSpace(second.output));
  }
  co_return DuidReading{sanitizeDUID(text), text, std::nullopt};
}

asio::awaitable<Result<Capabilities>> readCapabilities(SdbConnection& connection,
                                                       std::uint32_t localId) {
  auto listed = co_await runService(connection, localId, kCapabilityService);
  if (connection.ended()) co_return *connection.ended();
  if (listed.error) co_return Capabilities{};
  co_return parseCapabilities(listed.output);
}

}  // namespace kivano
