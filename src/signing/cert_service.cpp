#include "signing/cert_service.h"

#include <boost/beast/http/field.hpp>
#include <boost/beast/http/verb.hpp>
#include <chrono>
#include <string_view>

#include "platform/http_client.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/transport_error.h"
#include "signing/cert_request_form.h"

namespace kivano {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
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

HttpCall certCall(const std::string& hostHeader, std::string_view accessToken,
                  std::string_view userId, std::string_view csr) {
  HttpCall call;
  call.request = {http::verb::post, kPath, 11};
  call.bodyLimit = kBodyLimit;
  call.request.set(http::field::host, hostHeader);
  call.request.set(http::field::content_type, kCertRequestContentType);
  call.request.body() = certRequestBody(accessToken, userId, csr);
  call.request.prepare_payload();
  return call;
}

}  // namespace

asio::awaitable<Result<std::string>> fetchDistributorCert(
    std::string accessToken, std::string userId, std::string csr,
    std::chrono::steady_clock::duration time) {
  const auto deadline = std::chrono::steady_clock::now() + time;
  const std::string hostHeader = certHost();
  const Endpoint endpoint = splitHostPort(hostHeader);
  const HttpCall call = certCall(hostHeader, accessToken, userId, csr);

  // Look up, connect, shake hands with the verified service, send the form and read the answer,
  // all by the one deadline, which holds even when the resolver never answers
  auto answer =
      co_await fetchHttp(endpoint.host, endpoint.port, call, deadline, TlsTrust::verified);
  if (!answer) co_return answer.error();
  // Up to the header every failure is the transport's; a body cut short is judged by what
  // arrived.
  if (answer->failedAt != HttpStep::none && answer->failedAt != HttpStep::body) {
    co_return transportError(answer->error);
  }

  // The status and size only: the body is a certificate, or the service's own page.
  logLine("certificate service answered HTTP " + std::to_string(answer->status) + " (" +
          std::to_string(answer->body.size()) + " bytes)");
  co_return judgeCertAnswer(answer->status, answer->body);
}

}  // namespace kivano
