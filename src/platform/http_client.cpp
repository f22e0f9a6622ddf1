#include "platform/http_client.h"

#include <openssl/ssl.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <utility>

#include "platform/await.h"
#include "platform/dial.h"
#include "platform/tls_trust.h"

namespace kivano {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using Clock = std::chrono::steady_clock;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

HttpOutcome stoppedAt(HttpStep step, const boost::system::error_code& ec, HttpOutcome outcome) {
  outcome.failedAt = step;
  outcome.error = ec;
  return outcome;
}

// Sends the request and reads the answer on a stream whose deadline is set.
template <class Stream>
asio::awaitable<HttpOutcome> requestAndAnswer(Stream& stream, const HttpCall& call) {
  // Send the request
  auto [sendError, sent] = co_await http::async_write(stream, call.request, kAwait);
  if (sendError) co_return stoppedAt(HttpStep::send, sendError, {});

  // Read the answer's header. The status starts at 0 so that a status line the parser took is
  // seen even when the rest of the header then failed.
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.header_limit(call.headerLimit);
  parser.body_limit(call.bodyLimit);
  parser.get().result(0u);
  auto [headerError, headerBytes] =
      co_await http::async_read_header(stream, buffer, parser, kAwait);
  HttpOutcome outcome;
  outcome.status = parser.get().result_int();
  if (headerError) co_return stoppedAt(HttpStep::header, headerError, std::move(outcome));
  if (call.wantsBody && !call.wantsBody(outcome.status)) co_return outcome;

  // Read the body
  auto [bodyError, bodyBytes] = co_await http::async_read(stream, buffer, parser, kAwait);
  if (bodyError == ssl::error::stream_truncated && parser.need_eof()) {
    bodyError = {};
    parser.put_eof(bodyError);
  }
  outcome.body = std::move(parser.get().body());
  if (bodyError) co_return stoppedAt(HttpStep::body, bodyError, std::move(outcome));
  co_return outcome;
}

bool isAddressLiteral(const std::string& host) {
  boost::system::error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

void trustAsAsked(ssl::context& context, TlsTrust trust, const std::string& host) {
  if (trust == TlsTrust::verified) {
    useSystemVerification(context, host);
    return;
  }
  SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION);
  context.set_verify_mode(ssl::verify_none);
}

// Server name indication carries host names only, never address literals.
bool nameTheServer(TlsStream& stream, TlsTrust trust, const std::string& host) {
  if (trust != TlsTrust::verified || isAddressLiteral(host)) return true;
  return SSL_set_tlsext_host_name(stream.native_handle(), host.c_str()) == 1;
}

void shutBothWays(beast::tcp_stream& connection) {
  beast::error_code ignored;
  connection.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
}

// Shakes hands on a connected stream, then asks. The connection is shut without a TLS shutdown:
// the answer is complete, and waiting for the server's close_notify would only spend time.
asio::awaitable<HttpOutcome> overTls(TlsStream& stream, const HttpCall& call,
                                     Clock::time_point deadline) {
  auto& connection = beast::get_lowest_layer(stream);
  connection.expires_at(deadline);
  HttpOutcome outcome;
  if (auto handshakeError = co_await clientHandshake(stream)) {
    outcome = stoppedAt(HttpStep::handshake, handshakeError, {});
  } else {
    outcome = co_await requestAndAnswer(stream, call);
  }
  shutBothWays(connection);
  co_return outcome;
}

}  // namespace

asio::awaitable<HttpOutcome> exchangeHttp(beast::tcp_stream& connection, const HttpCall& call,
                                          Clock::time_point deadline) {
  connection.expires_at(deadline);
  HttpOutcome outcome = co_await requestAndAnswer(connection, call);
  shutBothWays(connection);
  co_return outcome;
}

asio::awaitable<HttpOutcome> exchangeHttps(beast::tcp_stream&& connection, const HttpCall& call,
                                           Clock::time_point deadline, TlsTrust trust,
                                           const std::string& host) {
  // A context for this one exchange alone.
  ssl::context context(ssl::context::tls_client);
  trustAsAsked(context, trust, host);
  TlsStream stream(std::move(connection), context);
  if (!nameTheServer(stream, trust, host)) {
    co_return stoppedAt(HttpStep::handshake, asio::error::invalid_argument, {});
  }
  co_return co_await overTls(stream, call, deadline);
}

asio::awaitable<Result<HttpOutcome>> fetchHttp(std::string host, std::string port,
                                               const HttpCall& call, Clock::time_point deadline,
                                               std::optional<TlsTrust> tls) {
  auto executor = co_await asio::this_coro::executor;
  if (!tls) {
    beast::tcp_stream connection(executor);
    auto dialed = co_await dial(connection, std::move(host), std::move(port), deadline);
    if (!dialed) co_return dialed.error();
    co_return co_await exchangeHttp(connection, call, deadline);
  }

  // The context and the server's name come before the dial, so that nothing is dialled for an
  // exchange that could not go on.
  ssl::context context(ssl::context::tls_client);
  trustAsAsked(context, *tls, host);
  TlsStream stream(executor, context);
  if (!nameTheServer(stream, *tls, host)) co_return Error{"cannot set the TLS server name"};
  auto dialed = co_await dial(beast::get_lowest_layer(stream), host, std::move(port), deadline);
  if (!dialed) co_return dialed.error();
  co_return co_await overTls(stream, call, deadline);
}

}  // namespace kivano
