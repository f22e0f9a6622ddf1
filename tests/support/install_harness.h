// One install played end to end against the real executable: a fake browser that records the
// addresses it is asked to open, a fake TV on 127.0.0.2:26101, a local HTTPS certificate service
// that checks the request and issues from a test CA, and the settings pointing at them. The test
// plays the page (commands and the event stream) and the browser's part of the sign-in. Binds
// the wizard, sign-in and SDB ports.
#pragma once

#include <boost/json/value.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_tv.h"
#include "support/http_client.h"
#include "support/https_test_server.h"
#include "support/process.h"
#include "support/test_ca.h"

namespace kivano::test {

struct SignInAccount {
  std::string accessToken = "at-5f2e9c";
  std::string userId = "uid-4711";
  std::string email = "kivano.user@example.com";
};

// An event as it arrived.
struct ReceivedEvent {
  std::string name;
  boost::json::value payload;
};

class InstallHarness {
 public:
  static constexpr const char* kTvAddress = "127.0.0.2";
  static constexpr const char* kAccountHost = "account.example.invalid";  // never dialled
  static constexpr const char* kServiceId = "a1b2c3d4e5";

  // `executable` is the program under test: the one built with the embedded package, or the
  // copy that embeds the full-size demo package (fullSizeExecutablePath()).
  explicit InstallHarness(FakeTVOptions tv = {}, std::filesystem::path executable = {});
  ~InstallHarness();

  // Starts the executable, then the fake TV, and opens an event stream; throws when the wizard
  // does not come up.
  void startWizard();
  // POST /api/connect for the fake TV; the DUID of the "tvConnected" event, whose payload
  // connected() keeps.
  std::string connectTV();
  const boost::json::value& connected() const { return connected_; }
  // POST /api/install with these members; the HTTP status.
  int postInstall(const std::string& ip, const std::string& duid);

  // The sign-in page address once the fake browser was asked to open it.
  std::optional<std::string> waitForSignInPage(std::chrono::milliseconds limit);
  // How often the fake browser was asked to open the sign-in page so far.
  std::size_t signInPagesOpened() const;
  // The browser coming back from the account service to the callback address.
  HttpReply returnFromSignIn(const SignInAccount& account = {});
  std::string expectedSignInPage() const;

  std::optional<ReceivedEvent> nextEvent(std::chrono::milliseconds limit);
  // Events up to and including "installSuccess" or "installError".
  std::vector<ReceivedEvent> eventsUntilOutcome(std::chrono::milliseconds limit);

  // The certificate service answers with this status and body instead of issuing.
  void refuseCertificates(unsigned status, std::string body);
  std::vector<CapturedRequest> certificateRequests() const;
  std::string issuedCertificate() const;  // the last one issued

  FakeTV& tv() { return *tv_; }
  void replaceTV(FakeTVOptions options);
  ChildProcess& wizard() { return *wizard_; }
  bool waitForLog(const std::string& text, std::chrono::milliseconds limit);
  const std::filesystem::path& workDir() const { return work_.path(); }
  const std::string& token() const { return token_; }

 private:
  struct CertService;
  FakeTVOptions tvOptions_;
  std::filesystem::path executable_;
  TempDir work_;
  FakeBrowser browser_;
  TestCa ca_;
  std::shared_ptr<CertService> certState_;
  std::unique_ptr<HttpsTestServer> certService_;
  std::unique_ptr<FakeTV> tv_;
  std::unique_ptr<ChildProcess> wizard_;
  std::unique_ptr<EventStreamClient> events_;
  std::string token_;
  boost::json::value connected_;
};

// Unpacks the package into `directory` and runs xmlsec1 on its distributor signature with the
// certificate; true when xmlsec1 accepts it.
bool distributorSignatureVerifies(const std::string& package, const std::string& certificatePem,
                                  const std::filesystem::path& directory);

}  // namespace kivano::test
