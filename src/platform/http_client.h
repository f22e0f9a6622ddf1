// One HTTP/1.1 request from this program and its one answer: on a connection the caller dialled
// or one dialled here (dial.h), in the clear or over TLS, with one deadline for the whole
// exchange and limits on what is read of the answer. It sends exactly the request it is given,
// follows no redirect and keeps no connection; what the answer means is the caller's to judge.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"

namespace kivano {

using HttpOutgoingRequest = boost::beast::http::request<boost::beast::http::string_body>;

// How a TLS server's certificate is trusted.
enum class TlsTrust {
  // Any certificate, as a TV's: self-signed and naming no host. Only for a request that carries
  // no secret. At least TLS 1.2; no server name is sent.
  anyCertificate,
  // The chain up to a trusted root and the host's name in the certificate
  // (useSystemVerification); a host name, never an address literal, goes out as the server name.
  verified,
};

struct HttpCall {
  HttpOutgoingRequest request;  // sent as it stands: the caller sets Host and every other field
  std::uint32_t headerLimit = 8 * 1024;  // bytes of the answer's header
  std::uint64_t bodyLimit = 0;           // bytes of its body
  // Whether the body of an answer with this status is read at all; without it, every answer's is.
  std::function<bool(unsigned status)> wantsBody;
};

// Where an exchange stopped before its end.
enum class HttpStep { none, handshake, send, header, body };

struct HttpOutcome {
  HttpStep failedAt = HttpStep::none;
  boost::system::error_code error;  // why it stopped there
  // 0 until a status line was read; then its status, also when the rest of the header failed.
  unsigned status = 0;
  std::string body;  // what arrived of the body: all of it when nothing failed

  bool complete() const { return failedAt == HttpStep::none; }
};

// The exchange in the clear on a connection the caller dialled. Every exchange shuts its
// connection both ways when it ends.
boost::asio::awaitable<HttpOutcome> exchangeHttp(boost::beast::tcp_stream& connection,
                                                 const HttpCall& call,
                                                 std::chrono::steady_clock::time_point deadline);

// The same over TLS on a dialled connection, which it takes, the handshake first: the server is
// trusted as `trust` says, for `host` (a name or an address literal, without brackets or port).
// Over TLS a body that runs to the end of the connection may end with a plain TCP close instead
// of a close_notify: what arrived is the whole body all the same.
boost::asio::awaitable<HttpOutcome> exchangeHttps(boost::beast::tcp_stream&& connection,
                                                  const HttpCall& call,
                                                  std::chrono::steady_clock::time_point deadline,
                                                  TlsTrust trust, const std::string& host);

// Dials `host` on `port` (dial.h) and then exchanges, in the clear or over TLS, all by the one
// deadline. A failed dial gives its Error; everything after the dial is in the outcome.
boost::asio::awaitable<Result<HttpOutcome>> fetchHttp(
    std::string host, std::string port, const HttpCall& call,
    std::chrono::steady_clock::time_point deadline, std::optional<TlsTrust> tls = std::nullopt);

}  // namespace kivano
