// The install from the page's request to its final event, with the real executable, a fake
// browser, a fake TV and a local certificate service; the test plays the browser's sign-in.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/json/serialize.hpp>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "support/install_harness.h"
#include "support/test_paths.h"
#include "support/wait_until.h"

namespace kivano::test {
namespace {

using namespace std::chrono_literals;

// (stage, percent) of each progress event, and the outcome event at the end.
std::vector<std::pair<std::string, int>> progressRows(const std::vector<ReceivedEvent>& events) {
  std::vector<std::pair<std::string, int>> rows;
  for (const auto& e : events) {
    if (e.name != "installProgress") continue;
    rows.emplace_back(std::string(e.payload.at("stage").as_string()),
                      static_cast<int>(e.payload.at("percent").as_int64()));
  }
  return rows;
}

std::string messageOf(const ReceivedEvent& event) {
  return std::string(event.payload.at("message").as_string());
}

// Checks one TV attempt's rows starting at `at`: connect 45, push 52..72, install 75..93,
// and, for a complete attempt, launch 95 and done 100. Returns the index after it.
std::size_t expectTVAttempt(const std::vector<std::pair<std::string, int>>& rows, std::size_t at,
                            bool complete) {
  EXPECT_LT(at, rows.size());
  if (at >= rows.size()) return at;
  EXPECT_EQ(rows[at], (std::pair<std::string, int>{"connect", 45}));
  ++at;
  const std::vector<std::pair<std::string, std::pair<int, int>>> spans = {{"push", {52, 72}},
                                                                          {"install", {75, 93}}};
  for (const auto& [stage, range] : spans) {
    int last = 0;
    std::size_t start = at;
    for (; at < rows.size() && rows[at].first == stage; ++at) {
      // Percentages only grow, except that a second installer run starts again at 75.
      EXPECT_TRUE(rows[at].second >= last || rows[at].second == range.first) << stage;
      EXPECT_GE(rows[at].second, range.first) << stage;
      EXPECT_LE(rows[at].second, range.second) << stage;
      last = rows[at].second;
    }
    EXPECT_GT(at, start) << "no " << stage << " rows";
    EXPECT_EQ(rows[start].second, range.first) << stage;
  }
  if (complete) {
    EXPECT_EQ(rows[at - 1].second, 93);
    EXPECT_EQ(std::vector(rows.begin() + at, rows.begin() + std::min(at + 2, rows.size())),
              (std::vector<std::pair<std::string, int>>{{"launch", 95}, {"done", 100}}));
    at += 2;
  }
  return at;
}

// The certificate's end of validity as openssl reads it: YYYY-MM-DD.
std::string endDateByOpenssl(const std::string& certificatePem, const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  const auto pem = dir / "issued.pem";
  const auto out = dir / "enddate.txt";
  std::ofstream(pem) << certificatePem;
  const std::string command = "openssl x509 -noout -enddate -dateopt iso_8601 -in '" +
                              pem.string() + "' > '" + out.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);  // notAfter=2027-12-15 12:00:00Z
  EXPECT_TRUE(line.starts_with("notAfter=")) << line;
  return line.substr(std::string_view("notAfter=").size(), 10);
}

// The log file the program writes in its temporary folder.
std::string logOf(InstallHarness& harness) {
  std::ifstream in(harness.workDir() / "kivano-tv-kurulum.log", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The log names what happened and holds nothing secret: neither the sign-in's values, nor the
// page's token, nor a key or any line of the issued certificate.
void expectLogTells(InstallHarness& harness, const std::vector<std::string>& expected) {
  const std::string log = logOf(harness);
  const SignInAccount account;
  for (const std::string& secret :
       {account.accessToken, account.userId, account.email, harness.token()}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << "the log holds " << secret;
  }
  EXPECT_EQ(log.find("PRIVATE KEY"), std::string::npos);
  EXPECT_EQ(log.find("CERTIFICATE"), std::string::npos);
  std::istringstream certificate(harness.issuedCertificate());
  for (std::string line; std::getline(certificate, line);) {
    if (line.size() >= 16 && !line.starts_with("-----")) {
      EXPECT_EQ(log.find(line), std::string::npos) << "the log holds the certificate's " << line;
    }
  }
  for (const std::string& line : expected) {
    EXPECT_NE(log.find(line), std::string::npos) << "no \"" << line << "\" in\n" << log;
  }
}

const std::vector<std::pair<std::string, int>> kOwnRows = {
    {"auth", 5}, {"cert_csr", 15}, {"cert_request", 28}, {"sign_wgt", 40}};

class InstallEndToEnd : public ::testing::Test {
 protected:
  void start(FakeTVOptions tv = {}, std::filesystem::path executable = {}) {
    harness_ = std::make_unique<InstallHarness>(std::move(tv), std::move(executable));
    harness_->startWizard();
    duid_ = harness_->connectTV();
  }

  // Starts an install, waits for the browser to be sent to the sign-in page and returns there.
  std::vector<ReceivedEvent> installWithSignIn(const SignInAccount& account = {},
                                               std::chrono::milliseconds limit = 60s) {
    EXPECT_EQ(harness_->postInstall(InstallHarness::kTvAddress, duid_), 204);
    auto page = harness_->waitForSignInPage(5s);
    EXPECT_EQ(page, harness_->expectedSignInPage());
    auto answer = harness_->returnFromSignIn(account);
    EXPECT_EQ(answer.status, 200);
    EXPECT_NE(answer.body.find("Samsung hesabınız doğrulandı"), std::string::npos);
    return harness_->eventsUntilOutcome(limit);
  }

  // After an install ended, the next one starts at once.
  void expectNewInstallStarts() {
    ASSERT_EQ(harness_->postInstall(InstallHarness::kTvAddress, duid_), 204);
    auto event = harness_->nextEvent(5s);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->name, "installProgress");
    EXPECT_EQ(event->payload.at("stage"), "auth");
  }

  std::unique_ptr<InstallHarness> harness_;
  std::string duid_;
};

TEST_F(InstallEndToEnd, SignsInCertifiesResignsAndInstalls) {
  start();
  auto events = installWithSignIn();
  ASSERT_FALSE(events.empty());
  ASSERT_EQ(events.back().name, "installSuccess") << messageOf(events.back());
  const std::string validUntil =
      endDateByOpenssl(harness_->issuedCertificate(), harness_->workDir() / "enddate");
  EXPECT_EQ(boost::json::serialize(events.back().payload),
            R"({"appId":"KivanoSgTV.KivanoSamsung","duid":")" + duid_ +
                R"(","ip":"127.0.0.2","validUntil":")" + validUntil + R"("})");

  // The log says what happened, stage by stage, and the page's token fetches it as a download.
  std::vector<std::string> expected = {
      "this computer's addresses: ",
      "connect 127.0.0.2: ready, SDB banner \"",
      "install started for 127.0.0.2, DUID " + duid_,
      "certificate service answered HTTP 200 (",
      "distributor certificate valid until " + validUntil,
      "install on 127.0.0.2: TV banner \"",
      "install on 127.0.0.2: TV capabilities: can_launch:tv-samsung cpu_arch:armv7",
      "install succeeded",
      "install ended after "};
  for (const char* stage :
       {"auth", "cert_csr", "cert_request", "sign_wgt", "connect", "push", "install", "launch"}) {
    expected.push_back("install stage " + std::string(stage) + " started");
    expected.push_back("install stage " + std::string(stage) + " ended after ");
  }
  expectLogTells(*harness_, expected);
  EXPECT_TRUE(
      std::regex_search(logOf(*harness_), std::regex(R"(Kivano TV Kurulum \d+\.\d+\.\d+ on \S)")));
  const HttpReply saved =
      httpRequest({.target = "/api/log", .headers = {{"X-Kivano-Token", harness_->token()}}});
  EXPECT_EQ(saved.status, 200);
  EXPECT_EQ(saved.headers.at("content-disposition"), R"(attachment; filename="kivano-gunluk.txt")");
  EXPECT_EQ(saved.headers.at("content-type"), "text/plain; charset=utf-8");
  EXPECT_NE(saved.body.find("install succeeded"), std::string::npos);
  EXPECT_EQ(logOf(*harness_).rfind(saved.body, 0), 0u) << "the file as it stood";

  auto rows = progressRows(events);
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(std::vector(rows.begin(), rows.begin() + 4), kOwnRows);
  EXPECT_EQ(messageOf(events[0]), "Samsung hesabı açılıyor");
  EXPECT_EQ(expectTVAttempt(rows, 4, true), rows.size());

  // One request reached the certificate service, and the TV got a package whose distributor
  // signature verifies with the certificate it issued.
  EXPECT_EQ(harness_->certificateRequests().size(), 1u);
  EXPECT_EQ(harness_->tv().installs(), 1);
  const auto package = harness_->tv().pushedFile();
  ASSERT_FALSE(package.empty());
  EXPECT_TRUE(distributorSignatureVerifies(package, harness_->issuedCertificate(),
                                           harness_->workDir() / "verify"));
  EXPECT_EQ(harness_->wizard().err().find(SignInAccount{}.accessToken), std::string::npos)
      << "the access token must never be logged";

  // A page whose stream reconnects after the end learns the outcome, once.
  EventStreamClient late;
  ASSERT_EQ(late.nextLine(10s), ": hello");
  auto replayed = late.nextEvent(10s);
  ASSERT_TRUE(replayed);
  EXPECT_EQ(replayed->at("event"), "installSuccess");
  EXPECT_EQ(replayed->at("payload"), events.back().payload);
  EXPECT_FALSE(late.nextEvent(300ms));
  EXPECT_EQ(harness_->tv().installs(), 1) << "a replay installs nothing";
  expectNewInstallStarts();
}

// The package of the real one's size and shape (51 entries, about 2.4 MB) goes the same way: the
// TV gets all of it, re-signed for the certificate it was issued, and nothing else changed.
TEST_F(InstallEndToEnd, FullSizePackageArrivesResigned) {
  start({}, fullSizeExecutablePath());
  auto events = installWithSignIn();
  ASSERT_FALSE(events.empty());
  ASSERT_EQ(events.back().name, "installSuccess") << messageOf(events.back());
  auto rows = progressRows(events);
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(std::vector(rows.begin(), rows.begin() + 4), kOwnRows);
  EXPECT_EQ(expectTVAttempt(rows, 4, true), rows.size());

  const auto package = harness_->tv().pushedFile();
  EXPECT_GT(package.size(), 2'000'000u);
  const auto dir = harness_->workDir() / "verify";
  EXPECT_TRUE(distributorSignatureVerifies(package, harness_->issuedCertificate(), dir));
  // Every entry but the distributor signature is the shipped one, byte for byte.
  const auto shipped = dir / "shipped";
  std::filesystem::create_directories(shipped);
  const std::string compare = "cd '" + shipped.string() + "' && unzip -q '" +
                              fullSizePackagePath().string() +
                              "' && [ $(ls -A | wc -l) -gt 0 ] && " +
                              "diff -r -q -x signature1.xml . ../unpacked >/dev/null";
  EXPECT_EQ(std::system(compare.c_str()), 0);
}

TEST_F(InstallEndToEnd, SecondTVAttemptAfterTheFirstFails) {
  // The pause is timed on the fake TVs' own threads, as things happen: the event stream is read
  // only after the retry is logged, so the times its events are read say nothing about the pause.
  // The times are shared with the fakes, which may outlive this body inside the harness.
  struct Times {
    std::mutex mutex;
    std::chrono::steady_clock::time_point firstTVLastSeen;
    std::chrono::steady_clock::time_point secondTVFirstSeen;
  };
  auto times = std::make_shared<Times>();
  FakeTVOptions failing;
  failing.installsWithoutSuccess = 2;
  failing.onEvent = [times](const std::string&) {
    std::lock_guard lock(times->mutex);
    times->firstTVLastSeen = std::chrono::steady_clock::now();
  };
  start(failing);
  EXPECT_EQ(harness_->postInstall(InstallHarness::kTvAddress, duid_), 204);
  ASSERT_TRUE(harness_->waitForSignInPage(5s));
  harness_->returnFromSignIn();
  // The TV recovers during the pause before the second attempt.
  ASSERT_TRUE(harness_->waitForLog("install attempt 1 failed, retrying: ", 30s));
  FakeTVOptions recovered;
  recovered.onEvent = [times](const std::string& event) {
    std::lock_guard lock(times->mutex);
    if (event == "connection" &&
        times->secondTVFirstSeen == std::chrono::steady_clock::time_point{}) {
      times->secondTVFirstSeen = std::chrono::steady_clock::now();
    }
  };
  harness_->replaceTV(std::move(recovered));
  auto events = harness_->eventsUntilOutcome(60s);
  ASSERT_FALSE(events.empty());
  ASSERT_EQ(events.back().name, "installSuccess") << messageOf(events.back());

  auto rows = progressRows(events);
  EXPECT_EQ(std::vector(rows.begin(), rows.begin() + 4), kOwnRows);
  auto second = expectTVAttempt(rows, 4, false);
  EXPECT_EQ(expectTVAttempt(rows, second, true), rows.size());
  // Three seconds lie between the first TV's last exchange and the second attempt's connection.
  {
    std::lock_guard lock(times->mutex);
    EXPECT_GE(times->secondTVFirstSeen - times->firstTVLastSeen, 2900ms);
  }
  EXPECT_EQ(harness_->certificateRequests().size(), 1u) << "nothing before the TV step repeats";
  expectNewInstallStarts();
}

TEST_F(InstallEndToEnd, BothTVAttemptsFailWithTheSecondError) {
  FakeTVOptions first;
  first.pushRefusal = "first refusal";
  start(first);
  EXPECT_EQ(harness_->postInstall(InstallHarness::kTvAddress, duid_), 204);
  ASSERT_TRUE(harness_->waitForSignInPage(5s));
  harness_->returnFromSignIn();
  ASSERT_TRUE(harness_->waitForLog("install attempt 1 failed, retrying: ", 30s));
  FakeTVOptions second;
  second.pushRefusal = "second refusal";
  harness_->replaceTV(second);
  auto events = harness_->eventsUntilOutcome(60s);
  ASSERT_FALSE(events.empty());
  ASSERT_EQ(events.back().name, "installError");
  EXPECT_EQ(events.back().payload.at("stage"), "failed");
  EXPECT_NE(messageOf(events.back()).find("second refusal"), std::string::npos);
  EXPECT_EQ(messageOf(events.back()).find("first refusal"), std::string::npos);
  EXPECT_TRUE(harness_->waitForLog("install failed: " + messageOf(events.back()), 10s));
  expectNewInstallStarts();
}

TEST_F(InstallEndToEnd, TheTVsRefusalIsExplained) {
  FakeTVOptions refusing;
  refusing.installerPieces = {
      "start process (install)\n",
      "install failed[118, -12], reason: Check certificate error : :Invalid certificate chain "
      "with certificate in signature.:<-3>\n"};
  refusing.installsWithoutSuccess = 4;  // both runs of both attempts
  start(refusing);
  auto events = installWithSignIn();
  ASSERT_FALSE(events.empty());
  ASSERT_EQ(events.back().name, "installError");
  const auto& payload = events.back().payload;
  EXPECT_EQ(payload.at("family"), "certificate_chain");
  EXPECT_EQ(payload.at("stage"), "failed");
  EXPECT_EQ(payload.at("explanation"),
            "TV, Samsung'dan alınan kurulum iznini kabul etmedi. Bunun nedeni genellikle TV'de, "
            "tarayıcıda giriş yaptığınızdan farklı bir Samsung hesabının açık olması ya da iznin "
            "başka bir TV için alınmış olmasıdır. Tarayıcıda, TV'de açık olan Samsung hesabıyla "
            "giriş yapın; bulunan TV'nin adının ve adresinin önünüzdeki TV'ye ait olduğundan emin "
            "olun, sonra tekrar deneyin.");
  // The TV's own words stay in the message, as before.
  EXPECT_EQ(messageOf(events.back()).rfind("TV kurulumu başarısız oldu:\nstart process", 0), 0u);
  EXPECT_NE(messageOf(events.back()).find("Invalid certificate chain"), std::string::npos);
  // The log keeps what the TV's installer said on each attempt, and the failure's own text.
  expectLogTells(*harness_, {"TV installer output, attempt 1: install failed[118, -12]",
                             "TV installer output, attempt 2: start process (install)",
                             "TV installer output, attempt 2: install failed[118, -12]",
                             "install attempt 1 failed, retrying: TV kurulumu başarısız oldu:",
                             "install failed: TV kurulumu başarısız oldu:\nstart process",
                             "install stage install ended after "});
}

TEST_F(InstallEndToEnd, SignInCanBeOpenedAgainOrCancelled) {
  start();
  auto post = [&](const std::string& path) {
    return httpRequest({.method = "POST",
                        .target = path,
                        .headers = {{"X-Kivano-Token", harness_->token()}},
                        .body = "{}"})
        .status;
  };
  // Nothing waits for a sign-in yet: both commands are accepted and do nothing.
  EXPECT_EQ(post("/api/signin/reopen"), 204);
  EXPECT_EQ(post("/api/cancel"), 204);
  EXPECT_FALSE(harness_->nextEvent(300ms));
  EXPECT_FALSE(harness_->waitForSignInPage(300ms));

  ASSERT_EQ(harness_->postInstall(InstallHarness::kTvAddress, duid_), 204);
  ASSERT_TRUE(harness_->waitForSignInPage(5s));
  ASSERT_TRUE(harness_->nextEvent(10s));  // "auth"
  EXPECT_EQ(post("/api/signin/reopen"), 204);
  waitUntil([&] { return harness_->signInPagesOpened() >= 2; });
  EXPECT_EQ(harness_->signInPagesOpened(), 2u) << "the same page, opened again";

  // A page whose stream reconnects during the sign-in learns where the install stands.
  {
    EventStreamClient reconnected;
    ASSERT_EQ(reconnected.nextLine(10s), ": hello");
    auto replayed = reconnected.nextEvent(10s);
    ASSERT_TRUE(replayed);
    EXPECT_EQ(replayed->at("event"), "installProgress");
    EXPECT_EQ(replayed->at("payload").at("stage"), "auth");
  }

  EXPECT_EQ(post("/api/cancel"), 204);
  auto cancelled = harness_->nextEvent(5s);
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(cancelled->name, "installCancelled");
  EXPECT_EQ(boost::json::serialize(cancelled->payload),
            R"({"duid":")" + duid_ + R"(","ip":"127.0.0.2"})");
  {
    // The listener let go of its port at once.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor holder(io);
    holder.open(boost::asio::ip::tcp::v4());
    holder.set_option(boost::asio::ip::tcp::acceptor::reuse_address(true));
    boost::system::error_code ec;
    holder.bind({boost::asio::ip::make_address_v4("127.0.0.1"), 4794}, ec);
    EXPECT_FALSE(ec) << ec.message();
  }
  EXPECT_TRUE(harness_->waitForLog("install cancelled", 10s));
  EXPECT_EQ(harness_->certificateRequests().size(), 0u);
  expectNewInstallStarts();
  EXPECT_TRUE(harness_->waitForSignInPage(5s));
}

TEST_F(InstallEndToEnd, SignInPortTaken) {
  start();
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor holder(io, {boost::asio::ip::make_address_v4("127.0.0.1"), 4794});
  EXPECT_EQ(harness_->postInstall(InstallHarness::kTvAddress, duid_), 204);
  auto events = harness_->eventsUntilOutcome(10s);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events.back().name, "installError");
  EXPECT_EQ(messageOf(events.back()),
            "giriş dönüş adresi açılamadı (port 4794 başka bir uygulamada olabilir): "
            "Address already in use");
  EXPECT_EQ(events.back().payload.at("family"), "signin_port");
  EXPECT_EQ(events.back().payload.at("explanation").as_string().find("port"), std::string::npos);
  EXPECT_EQ(harness_->waitForSignInPage(10s), harness_->expectedSignInPage());
  holder.close();
  expectNewInstallStarts();
}

TEST_F(InstallEndToEnd, CertificateServiceRefusesTheToken) {
  start();
  harness_->refuseCertificates(401, "unauthorized\n");
  auto events = installWithSignIn();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().name, "installError");
  EXPECT_EQ(messageOf(events.back()),
            "Samsung girişiniz doğrulanamadı. Tekrar deneyip Samsung hesabınızla yeniden giriş "
            "yapın.");
  EXPECT_EQ(events.back().payload.at("family"), "signin_rejected");
  // What the page shows first names its button.
  EXPECT_EQ(events.back().payload.at("explanation"),
            "Samsung girişiniz doğrulanamadı. “Tekrar dene” düğmesine basın ve Samsung hesabınızla "
            "yeniden giriş yapın.");
  EXPECT_EQ(progressRows(events).back(), (std::pair<std::string, int>{"cert_request", 28}));
  EXPECT_EQ(harness_->tv().connections(), 1) << "only the connect reached the TV";
  expectNewInstallStarts();
}

// The service's own page stays in the message, folded away on the page; the user reads what to do.
TEST_F(InstallEndToEnd, CertificateServiceErrorIsExplainedWithoutItsPage) {
  start();
  harness_->refuseCertificates(503, "<html><body>Bakım</body></html>\n");
  auto events = installWithSignIn();
  ASSERT_FALSE(events.empty());
  ASSERT_EQ(events.back().name, "installError");
  const auto& payload = events.back().payload;
  EXPECT_EQ(payload.at("family"), "service_error");
  EXPECT_NE(messageOf(events.back()).find("(HTTP 503): <html><body>Bakım"), std::string::npos);
  EXPECT_EQ(payload.at("explanation").as_string().find("Bakım"), std::string::npos);
  EXPECT_EQ(payload.at("explanation").as_string().find("HTTP"), std::string::npos);
}

TEST_F(InstallEndToEnd, AccountWithoutEmail) {
  start();
  SignInAccount account;
  account.email.clear();
  auto events = installWithSignIn(account);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events.back().name, "installError");
  EXPECT_EQ(messageOf(events.back()),
            "Samsung hesabınızda kayıtlı bir e-posta adresi yok. account.example.invalid "
            "adresinde hesabınıza bir e-posta ekleyip tekrar deneyin.");
  EXPECT_TRUE(harness_->certificateRequests().empty());
  EXPECT_EQ(events.back().payload.at("family"), "account_email");
  EXPECT_EQ(events.back().payload.at("explanation"),
            "Samsung hesabınızda kayıtlı bir e-posta adresi yok. account.example.invalid "
            "adresinde hesabınıza bir e-posta adresi ekleyin, sonra tekrar deneyin.");
  expectNewInstallStarts();
}

TEST_F(InstallEndToEnd, OneInstallAtATime) {
  start();
  ASSERT_EQ(harness_->postInstall(InstallHarness::kTvAddress, duid_), 204);
  auto first = harness_->nextEvent(5s);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->payload.at("stage"), "auth");
  ASSERT_TRUE(harness_->waitForSignInPage(5s));

  // A second install is dropped without a word; a malformed one still gets its answer.
  EXPECT_EQ(harness_->postInstall(InstallHarness::kTvAddress, duid_), 204);
  EXPECT_EQ(harness_->postInstall(" \t", duid_), 204);
  auto refusal = harness_->nextEvent(5s);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->name, "installError");
  EXPECT_EQ(refusal->payload.at("message"), "Önce TV'ye bağlanıp DUID okunmalı.");
  EXPECT_EQ(refusal->payload.at("stage"), "validation");
  EXPECT_EQ(refusal->payload.at("family"), "validation");

  harness_->returnFromSignIn();
  auto events = harness_->eventsUntilOutcome(60s);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().name, "installSuccess");
  EXPECT_EQ(progressRows(events).front(), (std::pair<std::string, int>{"cert_csr", 15}));
  EXPECT_EQ(harness_->tv().installs(), 1);
  expectNewInstallStarts();
}

// A TV below the package's platform (5.0) is known so from its connect, by what its capability
// list says or, where that is silent, by the model year its information service gives; its
// install ends at once, before the sign-in: no listener, no browser tab, no key, no certificate.
TEST_F(InstallEndToEnd, ATooOldTVIsRefusedBeforeTheSignIn) {
  FakeTVOptions saysFour;
  saysFour.platformVersion = "4.0";
  FakeTVOptions silentOf2018;
  silentOf2018.platformVersion = "";
  silentOf2018.info = FakeInfoService{.body = infoBody("Yatak odası", "UE43NU7100", "18_KANT")};
  struct Case {
    const char* name;
    FakeTVOptions tv;
    std::string version, year, says;
  } cases[] = {
      {"the capability list says 4.0", saysFour, "4.0", "",
       "Bu TV Tizen 4.0 ile çalışan bir Samsung TV; Kivano ise yalnızca 2019 ya da daha yeni "
       "model Samsung TV'lerde çalışıyor. Bu yüzden Kivano bu TV'ye kurulamaz."},
      {"the list is silent, the information says 2018", silentOf2018, "4.0", "2018",
       "Bu TV (Yatak odası · UE43NU7100) 2018 model bir Samsung TV; Kivano ise yalnızca 2019 ya "
       "da daha yeni model Samsung TV'lerde çalışıyor."},
  };
  for (auto& c : cases) {
    start(c.tv);
    const auto& tv = harness_->connected();
    EXPECT_EQ(tv.at("platformVersion").as_string(), c.version) << c.name;
    EXPECT_EQ(tv.at("modelYear").as_string(), c.year) << c.name;
    EXPECT_EQ(tv.at("tooOld"), true) << c.name;

    EXPECT_EQ(harness_->postInstall(InstallHarness::kTvAddress, duid_), 204);
    auto events = harness_->eventsUntilOutcome(10s);
    ASSERT_EQ(events.size(), 1u) << c.name << ": no progress, only the outcome";
    EXPECT_EQ(events[0].name, "installError") << c.name;
    EXPECT_EQ(events[0].payload.at("family"), "too_old") << c.name;
    EXPECT_EQ(events[0].payload.at("stage"), "failed") << c.name;
    EXPECT_EQ(events[0].payload.at("explanation").as_string().find(c.says), 0u)
        << c.name << ": " << events[0].payload.at("explanation");
    EXPECT_EQ(messageOf(events[0]), "TV'nin platform sürümü 4.0; Kivano paketi en az 5.0 istiyor.");
    EXPECT_FALSE(harness_->waitForSignInPage(1s)) << c.name << ": no browser tab opened";
    EXPECT_TRUE(harness_->certificateRequests().empty()) << c.name;
    EXPECT_EQ(harness_->tv().installs(), 0) << c.name;
    EXPECT_TRUE(
        harness_->waitForLog("the embedded package requires platform 5.0 (TVs of 2019 "
                             "and later)",
                             1s));
    harness_.reset();
  }
}

// A TV whose clock is behind the permission's start for its first 50 s, as right after it was
// unplugged: the install waits 20 s and 40 s, telling the page each time, and goes on by
// itself on the same certificate. Only the TV step repeats; the bar's stages keep their meaning.
TEST_F(InstallEndToEnd, TheTVsClockCatchesUpByItself) {
  FakeTVOptions behind;
  behind.verdict =
      "install failed[118, -12], reason: Check certificate error : :Certificate in signature is "
      "not valid yet.:<-7>";
  behind.verdictFor = 50s;
  start(behind);
  auto events = installWithSignIn(SignInAccount{}, 180s);
  ASSERT_FALSE(events.empty());
  ASSERT_EQ(events.back().name, "installSuccess") << messageOf(events.back());

  std::vector<std::string> waits;
  for (const auto& e : events) {
    if (e.name == "installWaiting") waits.push_back(boost::json::serialize(e.payload));
  }
  EXPECT_EQ(waits,
            (std::vector<std::string>{R"({"attempt":2,"reason":"clock_behind","seconds":20})",
                                      R"({"attempt":3,"reason":"clock_behind","seconds":40})"}));
  auto rows = progressRows(events);
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(std::vector(rows.begin(), rows.begin() + 4), kOwnRows);
  std::size_t at = expectTVAttempt(rows, 4, false);
  at = expectTVAttempt(rows, at, false);
  EXPECT_EQ(expectTVAttempt(rows, at, true), rows.size());
  EXPECT_EQ(harness_->certificateRequests().size(), 1u) << "the same certificate all along";
  EXPECT_EQ(harness_->tv().installs(), 5) << "two runs in each refused try, one in the last";
  expectLogTells(*harness_,
                 {"install attempt 1 failed, retrying in 20 s while the TV's clock catches up: ",
                  "install attempt 2 failed, retrying in 40 s while the TV's clock catches up: ",
                  "TV installer output, attempt 2: install failed[118, -12]", "install succeeded"});
}
}  // namespace
}  // namespace kivano::test
