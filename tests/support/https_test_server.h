// A local HTTPS server for tests of the certificate service request: it listens on 127.0.0.1
// (an ephemeral port), presents a certificate from a TestCa, records every request and answers
// with what the test's handler returns. Runs on a thread of its own. Set KIVANO_CERT_HOST to
// hostPort() and SSL_CERT_FILE to the CA's certificate file to point the installer at it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/test_ca.h"

namespace kivano::test {

struct CapturedRequest {
  std::string serverName;  // the TLS server name indication, empty when none was sent
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received
  std::string body;
};

struct CannedResponse {
  unsigned status = 200;
  std::string body;
  std::string contentType = "text/plain";
};

class HttpsTestServer {
 public:
  using Handler = std::function<CannedResponse(const CapturedRequest&)>;

  HttpsTestServer(const Identity& identity, Handler handler);
  ~HttpsTestServer();
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  unsigned short port() const;
  std::string hostPort() const { return "127.0.0.1:" + std::to_string(port()); }
  std::vector<CapturedRequest> requests() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Answers the installer's form like the distributor certificate service: 200 with a certificate
// for the request's key and DUID issued by `ca` (which must outlive the server), or 400.
HttpsTestServer::Handler issuingHandler(const TestCa& ca);

}  // namespace kivano::test
