#include "tv/info_service.h"

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/verb.hpp>
#include <exception>
#include <utility>

#include "base/exception_text.h"
#include "platform/http_client.h"
#include "tv/identify.h"

namespace kivano {
namespace {

using Clock = std::chrono::steady_clock;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;

constexpr std::uint32_t kHeaderLimit = 16 * 1024;
constexpr std::uint64_t kBodyLimit = 64 * 1024;

// What one port gave.
struct Attempt {
  unsigned status = 0;  // 0: no HTTP answer
  std::optional<TvInfo> info;
  std::string note;  // what the summary says after the port
};

// A name or address that can stand in a Host header as it is; anything else is never sent.
bool fitsHostHeader(const std::string& address) {
  if (address.empty()) return false;
  for (unsigned char c : address) {
    if (c <= ' ' || c >= 0x7F || c == '/' || c == '?' || c == '#' || c == '@') return false;
  }
  return true;
}

// The request: the request line, Host and "Connection: close", and nothing else ever.
HttpCall infoCall(const std::string& address, unsigned short port) {
  std::string host = address;
  if (host.find(':') != std::string::npos) {
    // An IPv6 literal; its zone ("%eth0") is percent-encoded as in a URI.
    if (auto zone = host.find('%'); zone != std::string::npos) host.insert(zone + 1, "25");
    host = "[" + host + "]";
  }
  HttpCall call{.request = {http::verb::get, "/api/v2/", 11},
                .headerLimit = kHeaderLimit,
                .bodyLimit = kBodyLimit,
                // Only a 200 says anything: no redirect is followed, no other answer's body read.
                .wantsBody = [](unsigned status) { return status == 200; }};
  call.request.set(http::field::host, host + ":" + std::to_string(port));
  call.request.keep_alive(false);
  return call;
}

// A read or write's failure in a few words.
std::string reasonOf(const boost::system::error_code& ec) {
  if (ec == asio::error::connection_reset) return "connection reset";
  if (ec == asio::error::eof || ec == http::error::end_of_stream ||
      ec == http::error::partial_message || ec == ssl::error::stream_truncated) {
    return "closed";
  }
  if (ec == beast::error::timeout) return "timed out";
  if (ec == http::error::header_limit) return "header over 16 KiB";
  if (&ec.category() == &make_error_code(http::error::bad_version).category()) {
    return "not HTTP: " + ec.message();
  }
  return ec.message();
}

std::string noAnswer(const boost::system::error_code& ec) {
  return "no HTTP answer (" + reasonOf(ec) + ")";
}

// A dial that gave no connection. One the set reset or closed as it opened did connect.
std::string dialNote(const Error& error) {
  if (error.cause == ErrorCause::refused) return "refused";
  if (error.cause == ErrorCause::noAnswer) return "no answer to the dial";
  if (error.cause == ErrorCause::closed) return "no HTTP answer (" + error.message + ")";
  return "no connection (" + error.message + ")";
}

// What an exchange gave, as the summary says it after the port.
Attempt judged(const HttpOutcome& outcome) {
  const unsigned status = outcome.status;
  const std::string code = std::to_string(status);
  switch (outcome.failedAt) {
    case HttpStep::handshake:
      return Attempt{0, std::nullopt, "no TLS answer (" + reasonOf(outcome.error) + ")"};
    case HttpStep::send:
      return Attempt{0, std::nullopt, noAnswer(outcome.error)};
    case HttpStep::header:
      if (outcome.error == http::error::body_limit) {
        return Attempt{status, std::nullopt, code + " body over 64 KiB"};
      }
      if (status == 0) return Attempt{0, std::nullopt, noAnswer(outcome.error)};
      return Attempt{status, std::nullopt,
                     code + " header cut short (" + reasonOf(outcome.error) + ")"};
    case HttpStep::body:
      if (outcome.error == http::error::body_limit) {
        return Attempt{status, std::nullopt, code + " body over 64 KiB"};
      }
      return Attempt{status, std::nullopt,
                     code + " body cut short (" + reasonOf(outcome.error) + ")"};
    case HttpStep::none:
      break;
  }
  if (status / 100 == 3) return Attempt{status, std::nullopt, code + " (not followed)"};
  if (status != 200) return Attempt{status, std::nullopt, code};
  Attempt attempt{status, parseTvInfo(outcome.body),
                  code + " (" + std::to_string(outcome.body.size()) + " bytes"};
  attempt.note += attempt.info ? ")" : ", not a JSON object)";
  return attempt;
}

// Plain HTTP on the connection to 8001.
asio::awaitable<Attempt> askOverHttp(beast::tcp_stream& stream, const std::string& address,
                                     Clock::time_point deadline) {
  const HttpCall call = infoCall(address, kInfoPort);
  co_return judged(co_await exchangeHttp(stream, call, deadline));
}

// The same over TLS on 8002, from the dial on. A TV's certificate is self-signed and names no
// host; nothing but this GET, which carries no secret, is ever sent on this connection, so it is
// accepted unverified.
asio::awaitable<Attempt> askOverTls(const std::string& address) {
  const auto deadline = Clock::now() + kInfoAttemptTime;
  auto dialed = co_await dialPort(address, kInfoTlsPort, kInfoAttemptTime);
  if (!dialed) co_return Attempt{0, std::nullopt, dialNote(dialed.error())};
  const HttpCall call = infoCall(address, kInfoTlsPort);
  co_return judged(co_await exchangeHttps(std::move(dialed).value(), call, deadline,
                                          TlsTrust::anyCertificate, address));
}

// The summary ends with what the TV said of itself, for the log.
void describeWhatWasSaid(InfoReading& reading) {
  if (reading.info) reading.summary += ": " + describeTvInfo(*reading.info);
}

// 8001 over the caller's connection (or what its dial gave), then 8002 when that gave no HTTP
// answer. `first` stays in the caller's frame, which awaits this one: moving a stream into this
// frame may throw, and GCC 12 then takes the frame's allocation for a mismatched new and delete.
asio::awaitable<InfoReading> read(const std::string& address, Result<beast::tcp_stream>& first,
                                  Clock::time_point dialedAt, bool alive) {
  InfoReading reading;
  if (!fitsHostHeader(address)) {
    reading.summary = "no request: the address cannot stand in a Host header";
    co_return reading;
  }

  // Port 8001: the caller's connection, when it opened
  Attempt plain;
  bool tryTls = false;
  if (first) {
    plain = co_await askOverHttp(first.value(), address, dialedAt + kInfoAttemptTime);
    tryTls = plain.status == 0;
  } else {
    const ErrorCause cause = first.error().cause;
    plain.note = dialNote(first.error());
    // Refused, or reset as soon as it was accepted: alive, but no HTTP there.
    tryTls = cause == ErrorCause::refused || cause == ErrorCause::closed || alive;
  }
  reading.summary = std::to_string(kInfoPort) + " " + plain.note;
  if (!tryTls) {
    reading.status = plain.status;
    reading.info = std::move(plain.info);
    describeWhatWasSaid(reading);
    co_return reading;
  }

  // Port 8002 over TLS, for sets that answer only there
  Attempt tls = co_await askOverTls(address);
  reading.summary += ", " + std::to_string(kInfoTlsPort) + " " + tls.note;
  reading.status = tls.status;
  reading.info = std::move(tls.info);
  describeWhatWasSaid(reading);
  co_return reading;
}

// What a surprise (out of memory) leaves of a reading.
InfoReading failedReading(std::exception_ptr failure) {
  InfoReading reading;
  reading.summary = "failed: " + describeException(failure);
  return reading;
}

}  // namespace

asio::awaitable<InfoReading> readTvInfo(std::string address, Result<beast::tcp_stream> first,
                                        Clock::time_point dialedAt, bool alive) {
  InfoReading reading;
  try {
    reading = co_await read(address, first, dialedAt, alive);
  } catch (...) {
    reading = failedReading(std::current_exception());
  }
  co_return reading;
}

asio::awaitable<InfoReading> readTvInfo(std::string address) {
  InfoReading reading;
  try {
    const auto dialedAt = Clock::now();
    auto first = co_await dialPort(address, kInfoPort, kInfoAttemptTime);
    // The one address is all there is to go on: 8002 is tried whatever 8001 did not answer.
    reading = co_await read(address, first, dialedAt, true);
  } catch (...) {
    reading = failedReading(std::current_exception());
  }
  co_return reading;
}

}  // namespace kivano
