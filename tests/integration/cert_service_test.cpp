// The certificate service request against a local HTTPS server with a test CA.
#include "signing/cert_service.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <boost/asio.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include "base/base64_text.h"
#include "platform/tls_trust.h"
#include "run/app.h"
#include "signing/csr.h"
#include "support/http_client.h"
#include "support/https_test_server.h"
#include "support/silent_resolver.h"
#include "support/test_ca.h"
#include "support/test_keys.h"
#include "wizard/server.h"
#include "words/install_failure.h"

namespace kivano {
namespace {

using namespace std::chrono_literals;
using test::CannedResponse;
using test::HttpsTestServer;

constexpr const char* kCsr =
    "-----BEGIN CERTIFICATE REQUEST-----\nMIIB\n-----END CERTIFICATE REQUEST-----\n";

class CertServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = std::filesystem::temp_directory_path() /
                 ("kivano-cert-service-" + std::to_string(::getpid()));
    setenv("SSL_CERT_FILE", ca_.writeCertificate(directory_).c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  Result<std::string> fetch(const HttpsTestServer& server, std::string host = "",
                            std::string csr = kCsr) {
    setenv("KIVANO_CERT_HOST", (host.empty() ? server.hostPort() : host).c_str(), 1);
    boost::asio::io_context io;
    std::optional<Result<std::string>> result;
    auto run = [&]() -> boost::asio::awaitable<void> {
      result = co_await fetchDistributorCert("token-1", "user-2", csr);
    };
    boost::asio::co_spawn(io, run(), boost::asio::detached);
    io.run();
    return result.value_or(Error{"the request did not complete"});
  }

  HttpsTestServer::Handler answer(unsigned status, std::string body) {
    return [=](const test::CapturedRequest&) { return CannedResponse{status, body}; };
  }

  test::TestCa ca_;
  std::filesystem::path directory_;
};

TEST_F(CertServiceTest, SendsTheExactFormWithOnlyTheStandardHeaders) {
  HttpsTestServer server(ca_.issueServerCertificate(), answer(200, "BEGIN CERTIFICATE"));
  ASSERT_TRUE(fetch(server));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string field =
      "--*****\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Disposition: form-data; "
      "name=";
  const std::string body =
      field + "access_token\r\n\r\ntoken-1\r\n" +  //
      field + "user_id\r\n\r\nuser-2\r\n" +        //
      field + "privilege_level\r\n\r\nPublic\r\n" + field + "developer_type\r\n\r\nIndividual\r\n" +
      field + "platform\r\n\r\nVD\r\n" +
      "--*****\r\nContent-Disposition: form-data; name=csr; filename=distributor.csr; "
      "filename*=utf-8''distributor.csr\r\n\r\n" +
      kCsr + "\r\n--*****--\r\n";
  EXPECT_EQ(requests[0].serverName, "");  // no name indication for an address
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/apis/v3/distributors");
  EXPECT_EQ(requests[0].body, body);
  const std::vector<std::pair<std::string, std::string>> headers = {
      {"Host", server.hostPort()},
      {"Content-Type", "multipart/form-data; boundary=\"*****\""},
      {"Content-Length", std::to_string(body.size())}};
  EXPECT_EQ(requests[0].headers, headers);
}

TEST_F(CertServiceTest, JudgesTheAnswer) {
  const std::string certificates =
      "\n  -----BEGIN CERTIFICATE-----\nQUJD\n-----END CERTIFICATE-----\n"
      "-----BEGIN CERTIFICATE-----\nREVG\n-----END CERTIFICATE-----\n\n";
  const struct {
    unsigned status;
    std::string body;
    bool ok;
    std::string result;
    ErrorCause cause = ErrorCause::errorAnswer;
  } cases[] = {
      {200, certificates, true, certificates},
      {201, certificates, true, certificates},
      {401, certificates, false,
       "Samsung girişiniz doğrulanamadı. Tekrar deneyip Samsung hesabınızla yeniden giriş yapın.",
       ErrorCause::notAuthorized},
      {200, "<html><body>Bakım</body></html>", false,
       "Samsung sertifika sunucusu hatası (HTTP 200): <html><body>Bakım</body></html>"},
      {500, "", false, "Samsung sertifika sunucusu hatası (HTTP 500): "},
      {302, "BEGIN CERTIFICATE", false,
       "Samsung sertifika sunucusu hatası (HTTP 302): BEGIN CERTIFICATE"},
  };
  for (const auto& c : cases) {
    HttpsTestServer server(ca_.issueServerCertificate(), answer(c.status, c.body));
    auto result = fetch(server);
    ASSERT_EQ(result.ok(), c.ok) << c.status;
    EXPECT_EQ(c.ok ? result.value() : result.error().message, c.result);
    if (!c.ok) {
      EXPECT_EQ(result.error().cause, c.cause) << c.status;
    }
  }
}

// A service nobody answers for is told apart from one that answers with an error.
TEST_F(CertServiceTest, AClosedPortIsARefusal) {
  HttpsTestServer server(ca_.issueServerCertificate(), answer(200, "BEGIN CERTIFICATE"));
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor taken(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const auto closedPort = taken.local_endpoint().port();
  taken.close();
  auto result = fetch(server, "127.0.0.1:" + std::to_string(closedPort));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().cause, ErrorCause::refused) << result.error().message;
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(CertServiceTest, IssuingServerReturnsACertificateForTheRequest) {
  HttpsTestServer server(ca_.issueServerCertificate(), test::issuingHandler(ca_));
  auto refused = fetch(server);  // not a real request
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Samsung sertifika sunucusu hatası (HTTP 400): bad request\n");

  auto csr = generateDistributorCSR(test::testKey(), "user@example.com", "DUID-7");
  ASSERT_TRUE(csr);
  auto issued = fetch(server, "", csr.value());
  ASSERT_TRUE(issued) << issued.error().message;
  EXPECT_TRUE(issued.value().starts_with("-----BEGIN CERTIFICATE-----\n"));
  // It certifies the request's key: a signature by that key verifies under it.
  const std::string der = test::base64Decode(pemBody(issued.value()));
  auto signature = signSha512(test::testKey(), "data");
  ASSERT_TRUE(signature);
  EXPECT_TRUE(test::verifiesWithCertificate(der, "data", signature.value()));
}

TEST_F(CertServiceTest, HostNamesGetTheirOwnCertificateCheck) {
  HttpsTestServer server(ca_.issueServerCertificate({"localhost"}),
                         answer(200, "BEGIN CERTIFICATE"));
  EXPECT_TRUE(fetch(server, "localhost:" + std::to_string(server.port())));
  // The same certificate does not name 127.0.0.1.
  EXPECT_FALSE(fetch(server));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].serverName, "localhost");
  EXPECT_EQ(server.requests()[0].headers[0].second, "localhost:" + std::to_string(server.port()));
}

TEST_F(CertServiceTest, RefusesAServerWhoseCertificateDoesNotVerify) {
  test::TestCa stranger("Stranger CA");
  HttpsTestServer server(stranger.issueServerCertificate(), answer(200, "BEGIN CERTIFICATE"));
  auto result = fetch(server);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message.find("certificate verify failed"), std::string::npos)
      << result.error().message;
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(CertServiceTest, NobodyListeningGivesTheTransportError) {
  unsigned short port;
  {
    HttpsTestServer server(ca_.issueServerCertificate(), answer(200, ""));
    port = server.port();
  }
  HttpsTestServer other(ca_.issueServerCertificate(), answer(200, ""));
  auto result = fetch(other, "127.0.0.1:" + std::to_string(port));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Connection refused");
}

// A judge of the server's chain that may take seconds (Windows' chain engine fetching a root or a
// revocation list) runs off the wizard's only I/O thread: while it is held, the same thread still
// serves the page, and nothing goes to the certificate service before the verdict.
TEST_F(CertServiceTest, AChainBeingJudgedHoldsNeitherTheIOThreadNorTheRequest) {
  struct Judge {
    std::promise<std::string> asked;  // the name of the server, once the judge has the chain
    std::promise<ChainVerdict> verdict;
  };
  auto judge = std::make_shared<Judge>();
  struct Restore {
    ~Restore() { setChainVerifier({}); }
  } restore;
  setChainVerifier([judge](const PeerChain& chain) {
    judge->asked.set_value(chain.address + "|" + chain.dnsName);
    return judge->verdict.get_future().get();
  });

  for (const bool trusted : {true, false}) {
    *judge = Judge{};
    auto asked = judge->asked.get_future();
    HttpsTestServer server(ca_.issueServerCertificate(), answer(200, "BEGIN CERTIFICATE"));
    setenv("KIVANO_CERT_HOST", server.hostPort().c_str(), 1);
    boost::asio::io_context io;
    App app(io.get_executor(), std::string(32, 'a'), "");
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    boost::asio::co_spawn(io, serveWizard(app, acceptor, {}), boost::asio::detached);
    std::optional<Result<std::string>> result;
    boost::asio::co_spawn(
        io,
        [&]() -> boost::asio::awaitable<void> {
          result = co_await fetchDistributorCert("token-1", "user-2", kCsr);
          io.stop();
        },
        boost::asio::detached);
    std::thread serving([&] { io.run(); });

    const bool judging = asked.wait_for(10s) == std::future_status::ready;
    EXPECT_TRUE(judging);
    if (judging) {
      EXPECT_EQ(asked.get(), "127.0.0.1|");
      test::HttpReply page = test::httpRequest(
          {.headers = {{"Host", "127.0.0.1:47940"}}, .port = acceptor.local_endpoint().port()});
      EXPECT_EQ(page.status, 200) << "the page while the chain is judged";
      EXPECT_TRUE(server.requests().empty());
    }
    judge->verdict.set_value(trusted ? ChainVerdict{X509_V_OK, "trusted"}
                                     : ChainVerdict{X509_V_ERR_CERT_REVOKED, "revoked"});
    serving.join();
    // The CPU pool hands the verdict back through a copy of this context's executor and drops
    // that copy a moment later: the context runs until it has no work left before it goes.
    acceptor.close();
    io.restart();
    io.run();
    ASSERT_TRUE(result.has_value());
    if (trusted) {
      ASSERT_TRUE(*result) << result->error().message;
      EXPECT_EQ(result->value(), "BEGIN CERTIFICATE");
      EXPECT_EQ(server.requests().size(), 1u);
    } else {
      ASSERT_FALSE(*result);
      EXPECT_NE(result->error().message.find("certificate verify failed"), std::string::npos)
          << result->error().message;
      EXPECT_TRUE(server.requests().empty());
    }
  }
}

// A resolver that never answers (a captive network, a broken router's resolver) must not hold
// the request past its deadline: it fails then, and the user is told to check the internet.
// KIVANO_TEST_CERT_SECONDS sets the budget (the product's is 40 s).
TEST(CertServiceLookup, AResolverThatNeverAnswersEndsAtTheDeadline) {
  const char* seconds = std::getenv("KIVANO_TEST_CERT_SECONDS");
  const std::chrono::seconds budget(seconds ? std::atoi(seconds) : 3);
  std::optional<Result<std::string>> result;
  std::chrono::steady_clock::duration took{};
  const std::string skipped = test::withSilentResolver([&] {
    setenv("KIVANO_CERT_HOST", "certificates.kivano.test", 1);
    // The resolver's own thread waits out its 150 s and cannot be stopped; an I/O context
    // destroyed now would wait for it. It is left behind on purpose, never run again.
    auto* io = new boost::asio::io_context;
    const auto start = std::chrono::steady_clock::now();
    boost::asio::co_spawn(
        *io,
        [&]() -> boost::asio::awaitable<void> {
          result = co_await fetchDistributorCert("token-1", "user-2", kCsr, budget);
        },
        boost::asio::detached);
    while (!result && io->run_one() > 0) {
    }
    took = std::chrono::steady_clock::now() - start;
  });
  if (!skipped.empty()) GTEST_SKIP() << skipped;

  ASSERT_TRUE(result.has_value());
  ASSERT_FALSE(*result);
  EXPECT_EQ(result->error().cause, ErrorCause::lookupTimedOut) << result->error().message;
  const FailureExplanation explained =
      explainEarlyFailure(EarlyFailure::certificateService, result->error());
  EXPECT_EQ(explained.family, "no_internet");
  EXPECT_NE(explained.explanation.find("Bu bilgisayar internete bağlı görünmüyor"),
            std::string::npos);
  std::printf("certificate request ended after %.2f s (budget %lld s), family %s\n",
              std::chrono::duration<double>(took).count(), static_cast<long long>(budget.count()),
              explained.family.c_str());
  EXPECT_GE(took, budget - 100ms);
  // Far under the resolver's own patience, far over any honest run on a loaded machine.
  EXPECT_LT(took, budget + std::chrono::seconds(test::kSilentResolverSeconds) / 3);
}

}  // namespace
}  // namespace kivano
