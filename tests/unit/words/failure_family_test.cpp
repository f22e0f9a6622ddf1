/*
 * Checks how a failed install, a failed connection or a failure before the TV step is sorted into
 * a family, and what the Turkish sentence for the user then says. Most tests run a table of raw
 * installer output, error causes or TV states through the explain functions; the family must match
 * exactly, while the sentence usually only has to hold certain words. One test instead gathers the
 * explanations of many families into a list and holds them all to common rules of wording. What is
 * known of a TV is passed in as a value, so the tests share no state and can run in any order.
 */
#include "words/failure_family.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings.h"
#include "words/connect_failure.h"
#include "words/install_failure.h"
#include "words/labels.h"
#include "words/next_steps.h"

namespace kivano {
namespace {

using namespace std::string_literals;

// The code in brackets has to match as a whole: "failed[118]" and "failed[118, -22]" give
// "certificate", while 1180 and 11 stay "generic". A reason in words beats the bare code, so 118
// with "Out of storage" is "storage_full". Words such as "certificate" or "not valid" on their own
// decide nothing.
TEST(FailureFamily, InstallerOutputs) {
  struct Case {
    // The output is a std::string because one row ends in two NUL bytes, which a const char* would
    // cut off.
    std::string output, family;
  } cases[] = {
      // What TVs print, one row per family.
      {"spend time for pkgcmd is [1520]ms\ninstall failed[118, -12], reason: Check certificate "
       "error : :Invalid certificate chain with certificate in signature.:<-3>\n",
       "certificate_chain"},
      {"install failed[118, -12], reason: Check certificate error : :Certificate in signature is "
       "not valid yet.:<-3>",
       "clock_behind"},
      {"start process (install)\ninstall failed[118, -12], reason: Author certificate not match :"
       "\nspend time for pkgcmd is [934]ms\n",
       "author_mismatch"},
      {"install failed[118, -11], reason: Out of storage\0\0"s, "storage_full"},
      {"install failed[118, -22], reason: Signature invalid device unique id\n", "certificate"},
      {"install failed[118]", "certificate"},
      {"installing[42]\nprocessing result : Failed [1]\n", "generic"},
      // Outputs that must not match a family.
      {"", "generic"},
      {"install failed[1180, -12]", "generic"},
      {"install failed[11, -12]", "generic"},
      {"key[install_percent] val[100]\nend[ok]\n", "generic"},
      {"copying author-signature.xml\ninstall failed[3, -1]", "generic"},
      {"certificate is valid\ninstall failed[12]", "generic"},
      {"not valid\ninstall failed[13]", "generic"},
  };
  for (const auto& c : cases) {
    const auto explained = explainInstallerOutput(c.output);
    EXPECT_EQ(explained.family, c.family) << c.output;
    // Even empty output, which is "generic", must give the user something to read.
    EXPECT_FALSE(explained.explanation.empty()) << c.output;
  }
}

// What TVs say as people quote them, the app id as it varies, through the one table: the family,
// whether the install tries again by itself, and what the sentence asks of the user. A bare
// refusal depends on what is known of the TV: its age when it is below the package's platform.
TEST(FailureFamily, TheTVsVerdicts) {
  // No version is given, so the TV cannot be judged too old, and a bare "install failed[118]"
  // stays "certificate".
  const TvPlatformFacts unknown{.required = "5.0"};
  // Version 4.0 is below the required 5.0, so the same bare "install failed[118]" becomes
  // "too_old". The name and the year are there because rows look for "Salon TV" and "2018 model"
  // in the sentence.
  const TvPlatformFacts old2018{
      .name = "Salon TV", .modelYear = 2018, .version = "4.0", .required = "5.0"};
  // Version 6.0 meets the required 5.0, so a bare refusal is not put down to age.
  const TvPlatformFacts new2021{.modelYear = 2021, .version = "6.0", .required = "5.0"};
  // The rows also fix which sign wins. "failed[118, -11]" is "storage_full" with "Out of storage"
  // but "author_mismatch" with "Author certificate not match", so the words count and not the -11.
  // 118012 means "too_old" even for an unknown TV, while 118019 does so only when the TV is known
  // to be below the package's platform.
  struct Case {
    std::string output;
    // A reference is enough, since the three sets of facts are declared before the table and
    // outlive it.
    const TvPlatformFacts& tv;
    std::string family;
    // In these rows `clock` goes only with "clock_behind". `no` stands where another attempt would
    // meet the same obstacle, such as full storage or a TV that is too old.
    TvRetry retry;
    std::string asks;  // words of the one action
  } cases[] = {
      {"install failed[118, -12], reason: Check certificate error : :Certificate in signature is "
       "not valid yet.:<-7>\n",
       unknown, "clock_behind", TvRetry::clock, "Clock Mode'u Auto yapın"},
      {"download failed[116]\n", unknown, "storage_full", TvRetry::no, "Delete ile silin"},
      {"install failed[118, -11], reason: Out of storage\n", unknown, "storage_full", TvRetry::no,
       "100 MB"},
      {"Package with the same id and different certificate has been already installed\n", unknown,
       "author_mismatch", TvRetry::no, "Kivano'yu kumandayla TV'den silin"},
      {"app_id[AbCdE12345.App] install failed[118, -11], reason: Author certificate not match\n"
       "uninstall failed[-1]\n",
       new2021, "author_mismatch", TvRetry::no, "“Tekrar dene” düğmesine basın"},
      {"install failed[118, -2], reason: Check certificate error : :Invalid format of certificate "
       "in signature.:<-2>\n",
       unknown, "certificate_damaged", TvRetry::no, "yeniden giriş yapın"},
      {"install failed[118, -14], reason: Signature error\n", unknown, "privilege_level",
       TvRetry::no, "haber verin"},
      {"processing [MISMATCHED_PRIVILEGE_LEVEL]\n", new2021, "privilege_level", TvRetry::no,
       "“Günlüğü kaydet”"},
      {"install failed[118, -22], reason: Security error : :Invalid function parameter was "
       "given:<2>\n",
       unknown, "half_installed", TvRetry::once, "“Tekrar dene” düğmesine basın"},
      {"install failed[118012]\n", unknown, "too_old", TvRetry::no, "daha yeni bir Samsung TV"},
      // Bare refusals: the TV's age where it is known to be below the package's platform.
      {"install failed[118]\n", old2018, "too_old", TvRetry::no, "2019 ya da daha yeni"},
      {"install failed[118019]\n", old2018, "too_old", TvRetry::no, "2018 model"},
      {"install failed[118, -4]\n", old2018, "too_old", TvRetry::no, "Salon TV"},
      {"Operation not allowed\n", old2018, "too_old", TvRetry::no, "daha yeni bir Samsung TV"},
      {"install failed[118]\n", unknown, "certificate", TvRetry::once, "emin olun"},
      {"install failed[118]\n", new2021, "certificate", TvRetry::once, "emin olun"},
      {"install failed[118019]\n", unknown, "generic", TvRetry::once, "“Günlüğü kaydet”"},
      {"Operation not allowed\n", new2021, "generic", TvRetry::once, "“Günlüğü kaydet”"},
      // The uninstall of a copy that was not there is no failure; what follows decides.
      {"uninstall failed[132]\ninstall failed[118, -12], reason: Check certificate error : "
       ":Invalid certificate chain with certificate in signature.:<-3>\n",
       unknown, "certificate_chain", TvRetry::once, "Samsung hesabıyla giriş yapın"},
      {"uninstall failed[132]\n", old2018, "generic", TvRetry::once, "“Günlüğü kaydet”"},
      // The reason a TV names comes before its age.
      {"install failed[118, -12], reason: Check certificate error : :Certificate in signature is "
       "not valid yet.:<-7>\n",
       old2018, "clock_behind", TvRetry::clock, "Clock Mode'u Auto yapın"},
  };
  for (const auto& c : cases) {
    // Unlike explainInstallerOutput, this call also gets the facts of the TV and returns the retry
    // decision beside the explanation.
    const InstallVerdict verdict = judgeInstallerOutput(c.output, c.tv);
    EXPECT_EQ(verdict.explained.family, c.family) << c.output;
    EXPECT_EQ(verdict.retry, c.retry) << c.output;
    // Only a phrase is looked for, so the rest of the sentence can be reworded without touching
    // the table; the whole text is printed when the phrase is gone.
    EXPECT_NE(verdict.explained.explanation.find(c.asks), std::string::npos)
        << c.output << "\n"
        << verdict.explained.explanation;
  }
}

TEST(FailureFamily, ATooOldTVIsNamedWithItsFacts) {
  struct Case {
    TvPlatformFacts tv;
    // The start of the explanation; what follows it is not compared.
    std::string says;
  } cases[] = {
      {{.name = "Salon TV",
        .modelName = "UE40KU6000",
        .modelYear = 2016,
        .version = "2.4",
        .required = "5.0"},
       "Bu TV (Salon TV · UE40KU6000) 2016 model bir Samsung TV; Kivano ise yalnızca 2019 ya da "
       "daha yeni model Samsung TV'lerde çalışıyor."},
      {{.modelName = "UE49MU6400", .version = "3.0", .required = "5.5"},
       "Bu TV (UE49MU6400) Tizen 3.0 ile çalışan bir Samsung TV; Kivano ise yalnızca 2020 ya da "
       "daha yeni model Samsung TV'lerde çalışıyor."},
      {{.version = "8.0", .required = "10.0"},
       "Bu TV Tizen 8.0 ile çalışan bir Samsung TV; Kivano ise yalnızca Tizen 10.0 ya da daha "
       "yeni Samsung TV'lerde çalışıyor."},
      // Only its refusal of the way Kivano is installed tells its age.
      {{.version = "5.5", .required = "5.0"},
       "Bu TV Kivano'nun kurulduğu yolu kabul etmiyor; bunu eski Samsung TV'ler yapar. Kivano "
       "yalnızca 2019 ya da daha yeni model Samsung TV'lerde çalışıyor."},
      {{},
       "Bu TV Kivano'nun kurulduğu yolu kabul etmiyor; bunu eski Samsung TV'ler yapar. Kivano "
       "yalnızca daha yeni Samsung TV'lerde çalışıyor."},
  };
  for (const auto& c : cases) {
    const FailureExplanation explained = explainTooOld(c.tv);
    EXPECT_EQ(explained.family, "too_old");
    // Searching backwards from position 0 can only match at the start, so this is a starts-with
    // test.
    EXPECT_EQ(explained.explanation.rfind(c.says, 0), 0u) << explained.explanation;
  }
  // Too old means strictly below: 4.0 fails a package that needs 5.0, and 5.0 passes it. When
  // either version is empty the answer is false, so missing facts alone do not condemn a TV.
  EXPECT_TRUE(tooOld({.version = "4.0", .required = "5.0"}));
  EXPECT_FALSE(tooOld({.version = "5.0", .required = "5.0"}));
  EXPECT_FALSE(tooOld({.version = "", .required = "5.0"})) << "unknown goes on as before";
  EXPECT_FALSE(tooOld({.version = "4.0", .required = ""})) << "a package that does not say";
}

TEST(FailureFamily, ExplanationsDifferByFamily) {
  const std::string outputs[] = {"Invalid certificate chain",    "not valid yet",
                                 "Author certificate not match", "Out of storage",
                                 "install failed[118, -1]",      "x"};
  // The set drops repeats, so its size equals the number of outputs only if no two of them share a
  // sentence.
  std::set<std::string> seen;
  for (const auto& output : outputs) seen.insert(explainInstallerOutput(output).explanation);
  EXPECT_EQ(seen.size(), std::size(outputs));
  // This family does not come from installer output, so the call takes none.
  EXPECT_EQ(explainInstallValidation().family, "validation");
  // The clock is set where the TV's menu has it, not in a "Settings" the guide used for another
  // place.
  EXPECT_NE(explainInstallerOutput("not valid yet")
                .explanation.find("Settings › General › System Manager › Time › Clock"),
            std::string::npos);
}

// Several causes share a family. A connection that is closed, times out or brings no handshake is
// "connect_handshake". The two lookup causes part ways: a lookup that timed out counts as a TV
// that did not answer, a failed one as "connect_other".
TEST(FailureFamily, ConnectFailuresByCause) {
  struct Case {
    ErrorCause cause;
    std::string family;
  } cases[] = {
      {ErrorCause::refused, "connect_refused"},        {ErrorCause::noAnswer, "connect_timeout"},
      {ErrorCause::closed, "connect_handshake"},       {ErrorCause::timedOut, "connect_handshake"},
      {ErrorCause::noHandshake, "connect_handshake"},  {ErrorCause::unknown, "connect_other"},
      {ErrorCause::lookupTimedOut, "connect_timeout"}, {ErrorCause::lookupFailed, "connect_other"},
  };
  for (const auto& c : cases) {
    // The cause is printed as its number, so a failing row has to be looked up in the enum.
    EXPECT_EQ(explainConnectFailure(c.cause, "192.168.1.10").family, c.family)
        << static_cast<int>(c.cause);
  }
  // The handshake family names this computer's address, the one to enter on the TV.
  EXPECT_NE(
      explainConnectFailure(ErrorCause::closed, "192.168.1.10").explanation.find("192.168.1.10"),
      std::string::npos);
  // Without a known address the brackets around it must go too, or the user would read an empty
  // "()".
  EXPECT_EQ(explainConnectFailure(ErrorCause::closed, "").explanation.find("()"),
            std::string::npos);
}

TEST(FailureFamily, FailuresBeforeTheTVStep) {
  // This body is part of the message in the HTTP 503 row. Its word "Bakım" is searched for
  // separately below, because a sentence quoting only a piece of the message would pass the search
  // for the whole message.
  const std::string body = "<html>Bakım: servis kapalı</html>";
  struct Case {
    // The step alone settles the family, except for `certificateService`, where the cause decides.
    EarlyFailure where;
    // Rows without a cause leave the error's default one. For the certificate service that ends in
    // "service_unreachable", as with "certificate verify failed".
    Error error;
    std::string family;
    bool ownSentence;  // the message is already this program's sentence with the next step
  } cases[] = {
      {EarlyFailure::signInPort,
       {"port 4794 in use: Address already in use"},
       "signin_port",
       false},
      {EarlyFailure::signInTimeout,
       {"Samsung girişi 10 dakika içinde tamamlanmadı."},
       "signin_timeout",
       true},
      {EarlyFailure::accountWithoutEmail,
       {"Samsung hesabınızda kayıtlı bir e-posta adresi yok. " + accountHost() +
        " adresinde hesabınıza bir e-posta ekleyip tekrar deneyin."},
       "account_email",
       false},
      {EarlyFailure::key, {"RSA key generation failed"}, "key_failed", false},
      {EarlyFailure::embeddedFile,
       {"embedded file KivanoSamsung.wgt is missing"},
       "missing_file",
       false},
      {EarlyFailure::package, {"signature1.xml: no SignedInfo"}, "package_failed", false},
      // The certificate service by cause, whatever the words.
      {EarlyFailure::certificateService,
       {"Host not found", ErrorCause::lookupFailed},
       "no_internet",
       false},
      {EarlyFailure::certificateService,
       {"Connection timed out", ErrorCause::lookupTimedOut},
       "no_internet",
       false},
      {EarlyFailure::certificateService,
       {"Connection refused", ErrorCause::refused},
       "service_unreachable",
       false},
      {EarlyFailure::certificateService,
       {"Connection timed out", ErrorCause::noAnswer},
       "service_unreachable",
       false},
      {EarlyFailure::certificateService,
       {"The socket was closed due to a timeout", ErrorCause::timedOut},
       "service_unreachable",
       false},
      {EarlyFailure::certificateService,
       {"certificate verify failed"},
       "service_unreachable",
       false},
      {EarlyFailure::certificateService,
       {"Samsung girişiniz doğrulanamadı. Tekrar deneyip Samsung hesabınızla yeniden giriş yapın.",
        ErrorCause::notAuthorized},
       "signin_rejected",
       false},
      {EarlyFailure::certificateService,
       {"Samsung sertifika sunucusu hatası (HTTP 503): " + body, ErrorCause::errorAnswer},
       "service_error",
       false},
  };
  for (const auto& c : cases) {
    const auto explained = explainEarlyFailure(c.where, c.error);
    EXPECT_EQ(explained.family, c.family) << c.error.message;
    if (c.ownSentence) {
      // The sentence must come through unchanged, hence the comparison for equality.
      EXPECT_EQ(explained.explanation, c.error.message);
    } else {
      // Raw text stays out of the explanation: it is folded under "Ayrıntılar" on the page.
      EXPECT_EQ(explained.explanation.find(c.error.message), std::string::npos) << c.family;
      EXPECT_EQ(explained.explanation.find("Bakım"), std::string::npos) << c.family;
      EXPECT_FALSE(explained.explanation.empty());
    }
  }
  // The page shows the explanation first: a refused sign-in names the button that tries again,
  // an account without e-mail the account service that the settings name.
  const auto says = [](const FailureExplanation& explained, std::string_view words) {
    return explained.explanation.find(words) != std::string::npos;
  };
  // The expected words are built from kRetryLabel, so a renamed button does not break the test as
  // long as the sentence uses the same label.
  EXPECT_TRUE(says(explainEarlyFailure(EarlyFailure::certificateService,
                                       Error{"raw", ErrorCause::notAuthorized}),
                   quotedLabel(kRetryLabel) + " düğmesine basın"));
  // accountHost() is called on both sides, so the test holds for whatever host the settings name.
  EXPECT_TRUE(says(explainEarlyFailure(EarlyFailure::accountWithoutEmail, Error{"raw"}),
                   " " + accountHost() + " adresinde"));
}

// Every explanation a user can meet speaks plainly, says "Developer mode" as the TV does, names
// no contact that does not exist, restarts the TV the one way that restarts it, says how to open
// the Developer mode window where it asks for it, asks for help with the saved log, and does not
// repeat the title of the screen it is shown on.
TEST(FailureFamily, ExplanationsSpeakPlainly) {
  // The order of filling matters: `installs` and `connects` below are positions in this list, and
  // an explanation added in the wrong block would be held to the wrong rules.
  std::vector<FailureExplanation> all;
  for (const auto* output :
       {"Invalid certificate chain", "not valid yet", "Author certificate not match",
        "Out of storage", "install failed[118, -1]", "x", "install failed[118, -14]",
        "Invalid format of certificate in signature", "Invalid function parameter was given",
        "install failed[118012]"}) {
    all.push_back(explainInstallerOutput(output));
  }
  // Two forms of the sentence are covered, one for a TV known to be too old and one where only the
  // package's need is known.
  all.push_back(
      explainTooOld({.name = "Salon TV", .modelYear = 2017, .version = "3.0", .required = "5.0"}));
  all.push_back(explainTooOld({.required = "5.0"}));
  all.push_back(explainUnexpectedFailure());
  all.push_back(explainInstallValidation());
  // Ten outputs, two too-old texts and two fixed ones make 14, so the connection texts start at
  // index 14. From there on the check for empty brackets applies.
  const std::size_t installs = all.size();
  for (auto cause :
       {ErrorCause::refused, ErrorCause::noAnswer, ErrorCause::closed, ErrorCause::unknown}) {
    all.push_back(explainConnectFailure(cause, "192.168.1.10"));
    // An empty address reaches the wording used when this computer's address is not known.
    all.push_back(explainConnectFailure(cause, ""));
  }
  for (auto state :
       {TvState::devModeOff, TvState::notActive, TvState::wrongHost, TvState::unknown}) {
    // explainTvState returns bare text, so the state's name is used as the family; here it only
    // labels a failed check.
    const std::string family(stateName(state));
    // Empty means the TV names no Host PC IP; the other value differs from this computer's
    // 192.168.1.10.
    for (const auto* developerIP : {"", "192.168.1.99"}) {
      all.push_back({family, explainTvState(state, "Salon TV", "192.168.1.10", developerIP)});
      // Name and computer address are both empty here, the case most likely to leave a gap or "()"
      // in a sentence.
      all.push_back({family, explainTvState(state, "", "", developerIP)});
    }
  }
  // Four causes twice and four states four times add 24 texts to the 14, so this is 38. Texts from
  // here on belong to steps before the TV and are exempt from the check for screen titles.
  const std::size_t connects = all.size();
  // `signInTimeout` is left out because its explanation is the error message itself, which would
  // be just "raw" here.
  for (auto where : {EarlyFailure::signInPort, EarlyFailure::accountWithoutEmail, EarlyFailure::key,
                     EarlyFailure::embeddedFile, EarlyFailure::package}) {
    all.push_back(explainEarlyFailure(where, Error{"raw"}));
  }
  // One cause for each family of the certificate service: "no_internet", "service_unreachable",
  // "service_error" and "signin_rejected", in this order.
  for (auto cause : {ErrorCause::lookupFailed, ErrorCause::refused, ErrorCause::errorAnswer,
                     ErrorCause::notAuthorized}) {
    all.push_back(explainEarlyFailure(EarlyFailure::certificateService, Error{"raw", cause}));
  }
  // The loop runs by index because two of the rules depend on where in the list a text stands.
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto& explained = all[i];
    const auto says = [&](std::string_view words) {
      return explained.explanation.find(words) != std::string::npos;
    };
    for (const auto* title :
         {"Kurulum tamamlanamadı", "TV'ye bağlanılamadı", "TV bağlantıyı kabul etmedi"}) {
      EXPECT_FALSE(i < connects && says(title)) << explained.family << ": " << title;
    }
    // Checks of the form "not A, or B" read as "if A then B" and pass when A is absent. Here a
    // text that asks to open the window again must also give the digits 1 2 3 4 5. The phrase
    // stops at the stem "aç", so it matches whatever Turkish ending follows.
    EXPECT_TRUE(!says("penceresini yeniden aç") || says("1 2 3 4 5")) << explained.family;
    // A text that says "if the problem persists" must carry the shared request for help in full,
    // not a wording of its own.
    EXPECT_TRUE(!says("Sorun sürerse") || says(askForHelpSentence())) << explained.family;
    EXPECT_FALSE(i >= installs && says("()")) << explained.family;
    // The search is case-sensitive and matches inside words, hence "sertifika" in both spellings
    // and stems such as "el sıkış". "bize" ("to us") would point to a contact, and "kapatıp açın"
    // ("turn off and on") would describe the restart in another way than restartSentence().
    for (const auto* jargon : {"Geliştirici", "sertifika", "Sertifika", "el sıkış", "DUID", "port",
                               "bize", "kapatıp açın", "imza"}) {
      EXPECT_FALSE(says(jargon)) << explained.family << ": " << jargon;
    }
    // Only the opening words are searched for first, so a shortened or altered restart instruction
    // is caught when the full sentence is not found.
    EXPECT_TRUE(!says("TV'yi yeniden başlat") || says(restartSentence())) << explained.family;
  }
  // The Developer mode refusals are the ones a restart mends.
  for (auto cause : {ErrorCause::refused, ErrorCause::closed}) {
    EXPECT_NE(explainConnectFailure(cause, "").explanation.find("TV'yi yeniden başlat"),
              std::string::npos);
  }
}

// The name appears in two forms. "Salon TV" takes the Turkish ending directly, as in "Salon
// TV'de", while "Yatak odası" is quoted before "adlı TV", so that the ending falls on "TV". A name
// with markup comes out as it was given: the text is plain and nothing is escaped at this point.
TEST(FailureFamily, TvStatesNameTheTVAndTheAddresses) {
  struct Case {
    TvState state;
    const char* name;
    // The address the TV holds as Host PC IP. When it is empty for `wrongHost`, the sentence
    // cannot quote it and says instead that the TV cut the connection.
    const char* developerIP;
    // Each piece must occur somewhere in the text; their order is not checked.
    std::vector<std::string> holds;
  } cases[] = {
      {TvState::wrongHost,
       "Salon TV",
       "192.168.1.99",
       {"Salon TV'de Host PC IP olarak 192.168.1.99 yazılı görünüyor; bu bilgisayarın adresi ise "
        "192.168.1.20.",
        "Host PC IP kutularına bu bilgisayarın adresini (192.168.1.20) yazın"}},
      {TvState::wrongHost, "", "", {"TV bu bilgisayarın bağlantısını kesti", "(192.168.1.20)"}},
      {TvState::notActive,
       "Yatak odası",
       "192.168.1.20",
       {"“Yatak odası” adlı TV'de Developer mode", "fişini çekin, 10 saniye sonra"}},
      {TvState::devModeOff, "Salon TV", "", {"Salon TV'de Developer mode kapalı görünüyor"}},
      {TvState::unknown,
       "<b>x</b>",
       "",
       {"“<b>x</b>” adlı TV yanıt verdi ama bağlantıyı kabul etmedi"}},
  };
  for (const auto& c : cases) {
    const std::string text = explainTvState(c.state, c.name, "192.168.1.20", c.developerIP);
    for (const auto& part : c.holds) {
      EXPECT_NE(text.find(part), std::string::npos) << stateName(c.state) << ": " << text;
    }
  }
}

}  // namespace
}  // namespace kivano
