/*
 * Plays a complete install against a child process, with fakes standing in for browser, TV and
 * certificate service. The constructor brings up only the certificate service; startWizard() must
 * come next, since it creates the child, the TV, the token and the event stream that the later
 * calls use. Commands go out as HTTP posts carrying the token, and their outcomes come back on the
 * event stream. The certificate handler runs on the server's thread and shares its state with the
 * test through a mutex.
 */
#include "support/install_harness.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "support/test_paths.h"
#include "support/wait_until.h"

namespace kivano::test {

using namespace std::chrono_literals;

// Shared by the test and the certificate handler, which runs on another thread. A refusalStatus of
// 0 means that certificates are issued.
struct InstallHarness::CertService {
  mutable std::mutex mutex;
  unsigned refusalStatus = 0;
  std::string refusalBody;
  std::string issued;
};

namespace {

// Finds a multipart field whose unquoted name ends its header block: "name=user_id", a blank line,
// then "uid-4711" gives "uid-4711". A quoted name or a further header after it doesn't match and
// gives an empty string, as a missing field does. Without a closing line break the value runs to
// the end of the body.
std::string formField(const std::string& body, const std::string& name) {
  const std::string head = "name=" + name + "\r\n\r\n";
  auto start = body.find(head);
  if (start == std::string::npos) return {};
  start += head.size();
  return body.substr(start, body.find("\r\n", start) - start);
}

std::string percentEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: std::isalnum is undefined for negative values, and the shift needs
  // a range of 0 to 255. An "@" (0x40) becomes "%40".
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

InstallHarness::InstallHarness(FakeTVOptions tv, std::filesystem::path executable)
    : tvOptions_(std::move(tv)),
      executable_(executable.empty() ? executablePath() : std::move(executable)),
      certState_(std::make_shared<CertService>()) {
  // The handler keeps a reference to ca_, so ca_ must stay declared before certService_, which
  // makes it outlive the server.
  auto issue = issuingHandler(ca_);
  const SignInAccount account;
  certService_ = std::make_unique<HttpsTestServer>(
      ca_.issueServerCertificate(),
      [state = certState_, issue, account](const CapturedRequest& request) {
        {
          std::lock_guard lock(state->mutex);
          // A refusal set by the test comes before the checks below, so it answers malformed
          // requests as well.
          if (state->refusalStatus) return CannedResponse{state->refusalStatus, state->refusalBody};
        }
        // The service only issues to the signed-in account.
        if (request.method != "POST" || request.target != "/apis/v3/distributors" ||
            formField(request.body, "access_token") != account.accessToken ||
            formField(request.body, "user_id") != account.userId) {
          return CannedResponse{400, "unexpected request\n"};
        }
        auto answer = issue(request);
        std::lock_guard lock(state->mutex);
        if (answer.status == 200) state->issued = answer.body;
        return answer;
      });
}

InstallHarness::~InstallHarness() {
  // Closes the event stream before the wizard at its other end is killed.
  events_.reset();
  if (wizard_) wizard_->kill();
}

void InstallHarness::startWizard() {
  const std::map<std::string, std::string> env = {
      {"PATH", browser_.pathVariable()},
      {"TMPDIR", work_.path().string()},
      {"KIVANO_ACCOUNT_HOST", kAccountHost},
      {"KIVANO_SIGNIN_SERVICE_ID", kServiceId},
      {"KIVANO_CERT_HOST", certService_->hostPort()},
      {"SSL_CERT_FILE", ca_.writeCertificate(work_.path()).string()},
  };
  wizard_ = std::make_unique<ChildProcess>(executable_, std::vector<std::string>{}, env);
  HttpReply page;
  // Failed exchanges have status 0, so this keeps asking until the wizard listens; the last reply
  // stays in page for the token.
  waitUntil([&] { return (page = httpGet("/")).status == 200; });
  // A copy of the program that already held the port would have taken this one's place.
  if (wizard_->wait(0ms)) throw std::runtime_error("another wizard holds 127.0.0.1:47940");
  token_ = tokenFromPage(page.body);
  if (token_.empty()) throw std::runtime_error("the wizard did not come up: " + wizard_->err());
  // The TV comes after the child: a child started later would inherit its listening socket.
  tv_ = std::make_unique<FakeTV>(tvOptions_);
  events_ = std::make_unique<EventStreamClient>();
  // An empty optional also differs from the string, so a timeout throws here too.
  if (events_->nextLine(10s) != ": hello") throw std::runtime_error("no event stream");
}

std::string InstallHarness::connectTV() {
  HttpRequest request{.method = "POST", .target = "/api/connect"};
  request.headers = {{"X-Kivano-Token", token_}, {"Content-Type", "application/json"}};
  request.body = boost::json::serialize(boost::json::object{{"ip", kTvAddress}});
  if (httpRequest(request).status != 204) throw std::runtime_error("connect refused");
  auto event = events_->waitFor("tvConnected", 15s);
  if (!event) throw std::runtime_error("no tvConnected event");
  // The payload is stored first and read through a reference to connected_, so connected() holds
  // it even when "ok" is false and this throws.
  const auto& payload = connected_ = event->at("payload");
  if (!payload.at("ok").as_bool()) throw std::runtime_error("connect failed");
  return std::string(payload.at("duid").as_string());
}

// Sends both values as given, so a test can post ones that don't belong to the connected TV. The
// result is 0 when the exchange itself failed.
int InstallHarness::postInstall(const std::string& ip, const std::string& duid) {
  HttpRequest request{.method = "POST", .target = "/api/install"};
  request.headers = {{"X-Kivano-Token", token_}, {"Content-Type", "application/json"}};
  boost::json::object body{{"ip", ip}, {"duid", duid}};
  request.body = boost::json::serialize(body);
  return httpRequest(request).status;
}

std::string InstallHarness::expectedSignInPage() const {
  std::string page = "https://";
  page += kAccountHost;
  page += "/mobile/account/check.do?serviceID=";
  page += kServiceId;
  page += "&actionID=StartOAuth2&accessToken=Y&redirect_uri=http://localhost:4794/signin/callback";
  return page;
}

// Looks through all addresses recorded so far and returns the first match, so after a second
// sign-in it still gives the first page; signInPagesOpened() tells the two apart.
std::optional<std::string> InstallHarness::waitForSignInPage(std::chrono::milliseconds limit) {
  std::optional<std::string> opened;
  waitUntil(
      [&] {
        for (const auto& url : browser_.urls()) {
          if (url.find("/mobile/account/check.do") != std::string::npos) {
            opened = url;
            return true;
          }
        }
        return false;
      },
      limit);
  return opened;
}

std::size_t InstallHarness::signInPagesOpened() const {
  std::size_t opened = 0;
  for (const auto& url : browser_.urls()) {
    if (url.find("/mobile/account/check.do") != std::string::npos) ++opened;
  }
  return opened;
}

HttpReply InstallHarness::returnFromSignIn(const SignInAccount& account) {
  HttpRequest request;
  request.target = "/signin/callback?access_token=" + percentEncode(account.accessToken) +
                   "&userId=" + percentEncode(account.userId) +
                   "&inputEmailID=" + percentEncode(account.email);
  request.headers = {{"Host", "localhost:4794"}};
  request.port = 4794;
  return httpRequest(request);
}

std::optional<ReceivedEvent> InstallHarness::nextEvent(std::chrono::milliseconds limit) {
  auto event = events_->nextEvent(limit);
  if (!event) return std::nullopt;
  return ReceivedEvent{std::string(event->at("event").as_string()), event->at("payload")};
}

// The limit covers the whole call: with 10 s, an event after 4 s leaves 6 s for the next. On a
// timeout the events so far are returned without an outcome, so callers must check the last one.
std::vector<ReceivedEvent> InstallHarness::eventsUntilOutcome(std::chrono::milliseconds limit) {
  std::vector<ReceivedEvent> events;
  for (auto end = std::chrono::steady_clock::now() + limit;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    auto event = nextEvent(std::max(left, 1ms));
    if (!event) return events;
    events.push_back(std::move(*event));
    if (events.back().name == "installSuccess" || events.back().name == "installError") {
      return events;
    }
  }
}

void InstallHarness::refuseCertificates(unsigned status, std::string body) {
  std::lock_guard lock(certState_->mutex);
  certState_->refusalStatus = status;
  certState_->refusalBody = std::move(body);
}

std::vector<CapturedRequest> InstallHarness::certificateRequests() const {
  return certService_->requests();
}

std::string InstallHarness::issuedCertificate() const {
  std::lock_guard lock(certState_->mutex);
  return certState_->issued;
}

void InstallHarness::replaceTV(FakeTVOptions options) {
  // Destroys the old TV first; plain assignment would build the new one while the old still held
  // the address and port.
  tv_.reset();
  tv_ = std::make_unique<FakeTV>(std::move(options));
}

bool InstallHarness::waitForLog(const std::string& text, std::chrono::milliseconds limit) {
  // Searches everything written to stderr since the start, so text logged before the call matches
  // at once.
  return waitUntil([&] { return wizard_->err().find(text) != std::string::npos; }, limit);
}

bool distributorSignatureVerifies(const std::string& package, const std::string& certificatePem,
                                  const std::filesystem::path& directory) {
  std::filesystem::create_directories(directory);
  // Both streams are temporaries, closed at the end of their statements, so the files are complete
  // before the shell reads them.
  std::ofstream(directory / "package.wgt", std::ios::binary) << package;
  std::ofstream(directory / "distributor.pem") << certificatePem;
  const std::string dir = directory.string();
  // xmlsec1 resolves the signature's file references against the current directory.
  const std::string command =
      "cd '" + dir + "' && mkdir -p unpacked && cd unpacked && unzip -q ../package.wgt && " +
      "xmlsec1 --verify --enabled-reference-uris same-doc,remote --pubkey-cert-pem " +
      "../distributor.pem signature1.xml >../xmlsec.log 2>&1";
  // The steps are joined with &&, so a failed unzip or a missing tool gives false just as a
  // rejected signature does.
  return std::system(command.c_str()) == 0;
}

}  // namespace kivano::test
