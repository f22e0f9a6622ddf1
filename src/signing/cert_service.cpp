#include "signing/cert_service.h"

#include <openssl/ssl.h>

#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>

#include "platform/await.h"
#include "platform/log.h"
#include "platform/name_lookup.h"
#include "platform/settings.h"
#include "platform/tls_trust.h"
#include "platform/transport_error.h"
#include "signing/cert_request_form.h"

namespace kivano {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using asio::ip::tcp;
constexpr std::string_view kPath = "/apis/v3/distributors";
constexpr std::uint64_t kBodyLimit = 1 << 20;  // a certificate chain is a few kilobytes

struct Endpoint {
  std::string host;  // without brackets or port: what SNI and the certificate check use
  std::string port;
};

// "host", "host:port", "[v6]" or "[v6]:port".
Endpoint splitHostPort(std::string_view value) {
  if (value.starts_with('[')) {
    const auto close = value.find(']');
    if (close != std::string_view::npos) {
      std::string_view rest = value.substr(close + 1);
      return {std::string(value.substr(1, close - 1)),
              rest.starts_with(':') ? std::string(rest.substr(1)) : "443"};
    }
  }
  const auto colon = value.rfind(':');
  if (colon != std::string_view::npos && value.find(':') == colon) {
    return {std::string(value.substr(0, colon)), std::string(value.substr(colon + 1))};
  }
  return {std::string(value), "443"};
}

bool isAddressLiteral(const std::string& host) {
  boost::system::error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

http::request<http::string_body> certRequest(const std::string& hostHeader,
                                             std::string_view accessToken, std::string_view userId,
                                             std::string_view csr) {
  http::request<http::string_body> request{http::verb::post, kPath, 11};
  request.set(http::field::host, hostHeader);
  request.set(http::field::content_type, kCertRequestContentType);
  request.body() = certRequestBody(accessToken, userId, csr);
  request.prepare_payload();
  return request;
}

}  // namespace

asio::awaitable<Result<std::string>> fetchDistributorCert(
    std::string accessToken, std::string userId, std::string csr,
    std::chrono::steady_clock::duration time) {
  const auto deadline = std::chrono::steady_clock::now() + time;
  const std::string hostHeader = certHost();
  const Endpoint endpoint = splitHostPort(hostHeader);
  auto executor = co_await asio::this_coro::executor;

  ssl::context context(ssl::context::tls_client);
  useSystemVerification(context, endpoint.host);
  beast::ssl_stream<beast::tcp_stream> stream(executor, context);
  // Server name indication carries host names only, never address literals.
  if (!isAddressLiteral(endpoint.host) &&
      !SSL_set_tlsext_host_name(stream.native_handle(), endpoint.host.c_str())) {
    co_return Error{"cannot set the TLS server name"};
  }

  // Look up the service; the deadline holds even when the resolver never answers
  auto addresses = co_await lookUpHost(endpoint.host, endpoint.port, deadline);
  if (!addresses) co_return addresses.error();

  // Connect and shake hands; the deadline bounds every step from here on
  auto& transport = beast::get_lowest_layer(stream);
  transport.expires_at(deadline);
  auto [connectError, connected] = co_await transport.async_connect(addresses.value(), kAwait);
  if (connectError) {
    co_return dialError(connectError);
  }
  if (auto handshakeError = co_await clientHandshake(stream)) {
    co_return transportError(handshakeError);
  }

  // Send the form
  auto request = certRequest(hostHeader, accessToken, userId, csr);
  auto [writeError, written] = co_await http::async_write(stream, request, kAwait);
  if (writeError) co_return transportError(writeError);

  // Read the answer; a body cut short is judged by what arrived
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(kBodyLimit);
  auto [headerError, headerSize] = co_await http::async_read_header(stream, buffer, parser, kAwait);
  if (headerError) co_return transportError(headerError);
  co_await http::async_read(stream, buffer, parser, kAwait);

  beast::error_code ignored;
  transport.socket().shutdown(tcp::socket::shutdown_both, ignored);
  auto& response = parser.get();
  // The status and size only: the body is a certificate, or the service's own page.
  logLine("certificate service answered HTTP " + std::to_string(response.result_int()) + " (" +
          std::to_string(response.body().size()) + " bytes)");
  co_return judgeCertAnswer(response.result_int(), response.body());
}

}  // namespace kivano
