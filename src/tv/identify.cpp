#include "tv/identify.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <utility>

#include "base/trim_space.h"
#include "platform/dial.h"
#include "tv/platform.h"
#include "tv/streams.h"

namespace kivano {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kConnectDialTimeout = 4500ms;
constexpr std::chrono::seconds kConnectDeadline = 10s;
constexpr std::chrono::seconds kProbeDeadline = 8s;
// The capability list comes after the TV is identified: a TV that does not give it in this time
// stays identified, its platform unknown.
constexpr std::chrono::seconds kCapabilityReadLimit = 2s;

// A TV whose identification succeeded, as reported to the page.
DiscoveredTV identified(const std::string& address, const Packet& answer, std::string duid,
                        const Identification& found) {
  DiscoveredTV tv;
  tv.IP = address;
  tv.Banner = cleanBanner(answer.payload);
  tv.DUID = std::move(duid);
  tv.LocalIP = found.localIp;
  tv.PlatformVersion = found.platformVersion;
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

// Dial, deadline, handshake, DUID, capabilities: both identifications, each on a connection of its
// own that is closed on every way out. A capability list lost on the way leaves the TV identified,
// its platform unknown.
asio::awaitable<Identification> identify(std::string address, std::chrono::milliseconds dialTimeout,
                                         std::chrono::seconds deadline) {
  auto dialed = co_await dialTV(address, dialTimeout);
  if (!dialed) co_return Identification{dialed.error(), {}, Reached::nothing, {}, {}};
  SdbConnection connection = std::move(dialed).value();
  connection.expires_after(deadline);
  Identification found{Error{}, localAddress(connection), Reached::connected, {}, {}};

  auto answer = co_await handshake(connection);
  if (!answer) {
    found.tv = answer.error();
    co_return found;
  }
  found.reached = Reached::handshake;
  auto reading = co_await readDUID(connection);
  found.rawDuid = std::move(reading.raw);
  if (reading.error) {
    found.tv = std::move(*reading.error);
    co_return found;
  }
  found.reached = Reached::duid;
  connection.expires_after(kCapabilityReadLimit);
  if (auto capabilities = co_await readCapabilities(connection)) {
    found.platformVersion = platformFromCapabilities(capabilities.value());
  }
  found.tv = identified(address, answer.value(), std::move(reading.duid), found);
  co_return found;
}

}  // namespace

SdbSeen sdbSeen(const Identification& identification) {
  if (identification.reached == Reached::duid) return SdbSeen::identified;
  if (identification.reached == Reached::connected) return SdbSeen::dropped;
  return SdbSeen::closed;  // no connection, or one that broke off after the handshake
}

asio::awaitable<Result<boost::beast::tcp_stream>> dialPort(std::string address, unsigned short port,
                                                           std::chrono::milliseconds timeout) {
  boost::beast::tcp_stream connection(co_await asio::this_coro::executor);
  if (address.find(':') != std::string::npos) {
    // Bracketed as an IPv6 literal but not one (for example "a.b.c.d:port"): nothing to look up.
    boost::system::error_code ec;
    asio::ip::make_address(address, ec);
    if (ec) co_return Error{ec.message()};
  }
  auto dialed = co_await dial(connection, std::move(address), std::to_string(port),
                              std::chrono::steady_clock::now() + timeout);
  if (!dialed) co_return dialed.error();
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

asio::awaitable<Identification> probeTV(std::string address,
                                        std::chrono::milliseconds dialTimeout) {
  co_return co_await identify(std::move(address), dialTimeout, kProbeDeadline);
}

asio::awaitable<Identification> connectAndReadDUID(std::string address) {
  Identification found =
      co_await identify(std::move(address), kConnectDialTimeout, kConnectDeadline);
  if (found.tv && found.tv->DUID.empty()) {
    found.tv = Error{"TV bağlantısı kuruldu ancak DUID okunamadı (" + found.rawDuid + ")"};
  }
  co_return found;
}

namespace {

// One reading of the DUID services on these two streams.
asio::awaitable<DuidReading> readDuidOn(SdbConnection& connection, std::uint32_t firstStream,
                                        std::uint32_t secondStream) {
  auto first = co_await runService(connection, firstStream, kGetDuidService);
  if (first.error) co_return DuidReading{{}, std::move(first.output), std::move(first.error)};

  std::string text(trimSpace(first.output));
  if (needsSecondDuidService(text)) {
    // Only what the second service printed counts, even if it failed.
    auto second = co_await runService(connection, secondStream, kDuidGadgetService);
    text = std::string(trimSpace(second.output));
  }
  co_return DuidReading{sanitizeDUID(text), text, std::nullopt};
}

}  // namespace

asio::awaitable<DuidReading> readDUID(SdbConnection& connection) {
  DuidReading reading = co_await readDuidOn(connection, kGetDuidStream, kDuidGadgetStream);
  // A TV that closed the stream before accepting it, or had nothing to say yet, may answer now.
  if (!reading.error && reading.raw.empty() && !connection.ended()) {
    reading = co_await readDuidOn(connection, kGetDuidAgainStream, kDuidGadgetAgainStream);
  }
  co_return reading;
}

asio::awaitable<Result<Capabilities>> readCapabilities(SdbConnection& connection) {
  auto listed = co_await runService(connection, kCapabilityStream, kCapabilityService);
  if (connection.ended()) co_return *connection.ended();
  if (listed.error || listed.output.empty()) {
    listed = co_await runService(connection, kCapabilityAgainStream, kCapabilityService);
    if (connection.ended()) co_return *connection.ended();
  }
  if (listed.error) co_return Capabilities{};
  co_return parseCapabilities(listed.output);
}

}  // namespace kivano
