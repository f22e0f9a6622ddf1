/*
 * Turns a failure into a family id and a Turkish text that names the next step. Installer output
 * is matched by its wording, transport and service errors by their cause, and the stops before the
 * TV step by where they happened. Each function builds its result from its arguments and the
 * constant sentences here, with no shared state, so calls may come in any order. Matching goes
 * from the specific to the general and ends in a fallback, so unrecognised input still gets an
 * explanation. The shared sentences are fragments joined by concat, so their punctuation and
 * spacing must fit where they are inserted.
 */
#include "tv/failure_family.h"

#include <algorithm>
#include <cctype>

#include "base/concat.h"

namespace kivano {
namespace {

// Lowercases a copy byte by byte. The lambda takes unsigned char because std::tolower is undefined
// for negative values, which plain char can give for the bytes of non-ASCII text.
std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Case-sensitive, so callers pass text that went through lowered() and write the part in lower
// case.
bool holds(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// "install failed[118" as a whole number: the installer's certificate failures.
bool certificateFailure(std::string_view output) {
  // Lower case because the output arrives lowered; a capital letter here would never match.
  constexpr std::string_view kCode = "install failed[118";
  for (auto at = output.find(kCode); at != std::string_view::npos;
       at = output.find(kCode, at + 1)) {
    // The character after the code decides: "install failed[118, -4]" and "install failed[118]"
    // count, "install failed[1180]" does not, and output that stops right after 118 counts too.
    // The size test must come first, since next may be one past the last character. A rejected
    // match does not end the search; a later one may still qualify.
    const auto next = at + kCode.size();
    if (next == output.size() || !std::isdigit(static_cast<unsigned char>(output[next])))
      return true;
  }
  return false;
}

// The one restart instruction, worded as the guide words it: a short press of the power key only
// puts these TVs to sleep.
constexpr std::string_view kRestart =
    "Ardından TV'yi yeniden başlatın: Kumandadaki güç tuşunu TV kapanıp yeniden açılana kadar "
    "basılı tutun ya da TV'nin fişini çekip 10 saniye sonra yeniden takın.";

// How to open the Developer mode window again: the same keys as the first time, on the same page.
// The page's "Adımları tekrarla" shows them again for either remote.
constexpr std::string_view kReopenWindow =
    "TV'de App Settings / Uygulama Ayarları sayfasını açıp kumandayla 1 2 3 4 5 yazarak Developer "
    "mode penceresini yeniden açın (nasıl yapıldığını “Adımları tekrarla” düğmesiyle yeniden "
    "görebilirsiniz)";

// Where no next step is known, the log saved from the failure screen is what helps someone else
// help.
constexpr std::string_view kAskForHelp =
    "Sorun sürerse “Günlüğü kaydet” düğmesiyle günlük dosyasını kaydedin ve yardım isterken bu "
    "dosyayı mesajınıza ekleyin.";

// What to type as Host PC IP; without a known address, the numbers the guide showed.
std::string thisComputersAddress(std::string_view localIp) {
  // Both forms are object phrases with the same ending, so callers can put " yazın" straight after
  // either of them.
  if (localIp.empty()) return "bu bilgisayarın adresini (Host PC IP adımında gösterilen sayıları)";
  return concat({"bu bilgisayarın adresini (", localIp, ")"});
}

}  // namespace

// The order of the tests is part of the result, because one output can satisfy several. "Install
// failed[118, -4]: Invalid certificate chain" also passes certificateFailure, yet gets
// certificate_chain since that phrase is tested earlier. A new phrase belongs above any broader
// test that would also catch it.
FailureExplanation explainInstallerOutput(std::string_view installerOutput) {
  const std::string text = lowered(installerOutput);
  if (holds(text, "not valid yet") || holds(text, "not yet valid")) {
    return {"clock_behind",
            "TV'nin saati geri kalmış; bu yüzden Samsung'dan alınan kurulum izni TV'ye göre henüz "
            "geçerli değil. Kumandadaki Ana Sayfa tuşuna basıp TV'nin ayarlarında Settings › "
            "General › System Manager › Time › Clock sayfasını açın; Clock Mode'u Auto yapın ya "
            "da tarihi ve saati elle doğru girin. Sonra tekrar deneyin."};
  }
  // Both parts are required: "author" alone is also found inside words such as "authority" or
  // "unauthorized", and a mismatch alone could concern something else.
  if (holds(text, "author") && (holds(text, "not match") || holds(text, "mismatch"))) {
    return {"author_mismatch",
            "TV'de Kivano'nun başka bir yolla kurulmuş bir kopyası var ve otomatik olarak "
            "kaldırılamadı. Kivano'yu TV'den silin (App Settings / Uygulama Ayarları sayfasında "
            "Kivano'yu seçip Delete), sonra tekrar deneyin."};
  }
  if (holds(text, "out of storage") || holds(text, "not enough space") ||
      holds(text, "no space left") || holds(text, "insufficient storage")) {
    return {"storage_full",
            "TV'de yeterli boş alan yok. TV'den kullanmadığınız birkaç uygulamayı kaldırıp tekrar "
            "deneyin."};
  }
  if (holds(text, "invalid certificate chain")) {
    return {"certificate_chain",
            "TV, Samsung'dan alınan kurulum iznini kabul etmedi. Bunun nedeni genellikle TV'de, "
            "tarayıcıda giriş yaptığınızdan farklı bir Samsung hesabının açık olması ya da iznin "
            "başka bir TV için alınmış olmasıdır. Tarayıcıda, TV'de açık olan Samsung hesabıyla "
            "giriş yapın; bulunan TV'nin adının ve adresinin önünüzdeki TV'ye ait olduğundan emin "
            "olun, sonra tekrar deneyin."};
  }
  // Reached only when no phrase above matched, so it covers the 118 failures whose wording is not
  // recognised.
  if (certificateFailure(text)) {
    return {
        "certificate",
        "TV, Samsung'dan alınan kurulum iznini kabul etmedi. TV'de açık olan Samsung hesabıyla "
        "giriş yaptığınızdan ve bulunan TV'nin önünüzdeki TV olduğundan emin olun, sonra tekrar "
        "deneyin."};
  }
  // Empty output ends here as well, since none of the searches can match it.
  return {"generic", concat({"TV'nin açık ve bu bilgisayarla aynı ağda olduğundan emin olun, "
                             "sonra tekrar deneyin. ",
                             kAskForHelp})};
}

// Shares the family "generic" with the fallback of explainInstallerOutput, so code that looks only
// at the family cannot tell the two apart; the sentences differ.
FailureExplanation explainUnexpectedFailure() {
  return {"generic",
          concat({"Kurulum beklenmedik bir hata yüzünden durdu. Tekrar deneyin. ", kAskForHelp})};
}

FailureExplanation explainInstallValidation() {
  return {"validation",
          "Kurulum için önce TV'yi bulun ya da adresini girip ona bağlanın; kurulum ancak TV "
          "bulunduktan sonra başlar."};
}

// Only the handshake case uses localIp, which may be empty. The switch has no default, so a
// compiler that warns about unhandled enumerators can point out a newly added cause.
FailureExplanation explainConnectFailure(ErrorCause cause, std::string_view localIp) {
  switch (cause) {
    case ErrorCause::refused:
      return {"connect_refused",
              concat({"Bunun nedeni genellikle TV'de Developer mode'un kapalı olması ya da "
                      "açıldıktan sonra TV'nin yeniden başlatılmamış olmasıdır. Developer mode "
                      "kapalıysa “Adımları tekrarla” düğmesiyle adımları baştan izleyip açın. ",
                      kRestart, " Sonra tekrar deneyin."})};
    case ErrorCause::noAnswer:
    case ErrorCause::lookupTimedOut:  // a TV's name the resolver did not answer for in time
      return {"connect_timeout",
              "TV yanıt vermedi. Adres yanlış olabilir ya da TV kapalı veya başka bir "
              "ağa bağlı olabilir. TV'nin açık ve bu bilgisayarla aynı ağda olduğunu, adresin "
              "doğru yazıldığını kontrol edip tekrar deneyin."};
    // These three share one explanation: the connection is taken to have opened and then failed
    // before it was usable. That is why timedOut stands here and not with noAnswer, whose text
    // says the TV never responded.
    case ErrorCause::closed:
    case ErrorCause::timedOut:
    case ErrorCause::noHandshake: {
      return {"connect_handshake",
              concat({"TV bağlantıyı açtı ama hemen kesti. Bunun nedeni genellikle Developer mode "
                      "penceresindeki Host PC IP'nin bu bilgisayarın adresi olmamasıdır. ",
                      kReopenWindow, ", Host PC IP kutularına ", thisComputersAddress(localIp),
                      " yazın ve OK'e basın. ", kRestart, " Sonra tekrar deneyin."})};
    }
    // Listed by name although they only leave the switch; the return below it gives them
    // connect_other.
    case ErrorCause::unknown:
    case ErrorCause::lookupFailed:
    case ErrorCause::notAuthorized:
    case ErrorCause::errorAnswer:
      break;
  }
  return {"connect_other", concat({"TV'nin adresini kontrol edip tekrar deneyin. ", kAskForHelp})};
}

namespace {

// "Salon TV'de": a name that ends in "TV" takes the suffix as "TV" does; any other name is not
// declined (its last syllable is unknown), the TV after it is.
std::string onTheTV(std::string_view name) {
  // "Salon TV" becomes "Salon TV'de", "Salon" becomes "“Salon” adlı TV'de", and an empty name
  // gives plain "TV'de". Only "TV" and "tv" are recognised as endings, so a name ending in "Tv"
  // takes the quoted form.
  if (name.empty()) return "TV'de";
  const bool endsInTV = name.size() >= 2 && (name.ends_with("TV") || name.ends_with("tv"));
  return endsInTV ? std::string(name) + "'de" : concat({"“", name, "” adlı TV'de"});
}

// The undeclined counterpart of onTheTV, for sentences in which the TV is the subject.
std::string theTV(std::string_view name) {
  return name.empty() ? std::string("TV") : concat({"“", name, "” adlı TV"});
}

}  // namespace

// States are compared exactly, and anything unrecognised, including "unknown" and an empty string,
// gets the last text. An empty name or localIp is allowed, as the helpers have wording for both.
std::string explainTvState(std::string_view state, std::string_view name, std::string_view localIp,
                           std::string_view developerIP) {
  const std::string address = thisComputersAddress(localIp);
  if (state == "devModeOff") {
    return concat({onTheTV(name),
                   " Developer mode kapalı görünüyor. “Adımları tekrarla” düğmesiyle adımları "
                   "izleyip Developer mode'u açın, Host PC IP kutularına ",
                   address, " yazın ve OK'e basın. ", kRestart, " Sonra tekrar deneyin."});
  }
  if (state == "notActive") {
    return concat({onTheTV(name),
                   " Developer mode bu bilgisayar için açık görünüyor ama henüz etkin değil; bazı "
                   "TV'ler bu ayarı ancak fişi çekilip yeniden takıldığında kullanmaya başlar. "
                   "TV'nin fişini çekin, 10 saniye sonra yeniden takın ve TV'yi açın. Sonra tekrar "
                   "deneyin."});
  }
  // Needs the address the TV holds, because the sentence quotes it. When localIp is empty, both
  // the clause introducing it and the address itself add nothing, so the sentence simply ends with
  // ". " after "görünüyor".
  if (state == "wrongHost" && !developerIP.empty()) {
    return concat({onTheTV(name), " Host PC IP olarak ", developerIP, " yazılı görünüyor",
                   localIp.empty() ? "" : "; bu bilgisayarın adresi ise ", localIp, ". ",
                   kReopenWindow, ", Host PC IP kutularına ", address, " yazın ve OK'e basın. ",
                   kRestart, " Sonra tekrar deneyin."});
  }
  // Must follow the test above: it takes the wrongHost case left over, where developerIP is empty,
  // and so calls the wrong address likely without quoting one.
  if (state == "wrongHost") {
    return concat({theTV(name),
                   " bu bilgisayarın bağlantısını kesti; Developer mode penceresindeki Host PC IP "
                   "büyük olasılıkla bu bilgisayarın adresi değil. ",
                   kReopenWindow, ", Host PC IP kutularına ", address, " yazın ve OK'e basın. ",
                   kRestart, " Sonra tekrar deneyin."});
  }
  // With no recognised state, the text covers both possibilities: Developer mode being off, or
  // being on with a wrong Host PC IP or a restart still due.
  return concat({theTV(name),
                 " yanıt verdi ama bağlantıyı kabul etmedi. Bunun nedeni genellikle TV'de "
                 "Developer mode'un kapalı olması ya da açıldıktan sonra TV'nin yeniden "
                 "başlatılmamış olmasıdır. Developer mode kapalıysa “Adımları tekrarla” "
                 "düğmesiyle adımları izleyip açın; açıksa ",
                 kReopenWindow, ", Host PC IP kutularına ", address, " yazın ve OK'e basın. ",
                 kRestart, " Sonra tekrar deneyin."});
}

namespace {

// The certificate service's failures, by what was seen on the way. Its refusal of the sign-in is
// told in Turkish where the answer is judged; its other answers stay out of the explanation.
FailureExplanation explainServiceFailure(const Error& error) {
  // The message reaches the user unchanged, so whoever creates a notAuthorized error must word it
  // as a finished explanation.
  if (error.cause == ErrorCause::notAuthorized) return {"signin_rejected", error.message};
  // A name that cannot be looked up, or no answer to the lookup, almost always means no internet.
  if (error.cause == ErrorCause::lookupFailed || error.cause == ErrorCause::lookupTimedOut) {
    // A lookup that timed out means no internet here, while explainConnectFailure files the same
    // cause under connect_timeout, where the name looked up is the TV's.
    return {"no_internet",
            "Bu bilgisayar internete bağlı görünmüyor: Samsung'un sunucusu bulunamadı. İnternet "
            "bağlantınızı kontrol edin (örneğin bir web sitesi açılıyor mu?) ve tekrar deneyin."};
  }
  if (error.cause == ErrorCause::errorAnswer) {
    return {
        "service_error",
        concat({"Samsung'un sunucusu şu anda kurulum izni veremiyor. Birkaç dakika sonra tekrar "
                "deneyin. ",
                kAskForHelp})};
  }
  // Takes every remaining cause, such as refused, noAnswer, closed, timedOut and unknown.
  return {"service_unreachable",
          "Samsung'un sunucusuna ulaşılamadı. İnternet bağlantınızı kontrol edin ve birkaç dakika "
          "sonra tekrar deneyin."};
}

}  // namespace

// Where the failure happened picks the family; the error's cause matters only for
// certificateService.
FailureExplanation explainEarlyFailure(EarlyFailure where, const Error& error) {
  switch (where) {
    case EarlyFailure::signInPort:
      return {"signin_port",
              "Samsung girişi başlatılamadı: bilgisayarınızda çalışan başka bir program, Kivano TV "
              "Kurulum'un Samsung girişi için kullandığı bağlantıyı meşgul ediyor. Açık "
              "programları kapatın ya da bilgisayarı yeniden başlatın, sonra tekrar deneyin."};
    case EarlyFailure::signInTimeout:
      // Here and for accountWithoutEmail the error's own message is the whole explanation, so it
      // must already be a sentence fit for the user. The other cases with fixed texts ignore the
      // error.
      return {"signin_timeout", error.message};
    case EarlyFailure::accountWithoutEmail:
      return {"account_email", error.message};
    case EarlyFailure::key:
      return {"key_failed",
              concat({"Kurulum için gereken güvenlik anahtarı bu bilgisayarda oluşturulamadı. "
                      "Tekrar deneyin; olmazsa bilgisayarı yeniden başlatıp bir kez daha deneyin. ",
                      kAskForHelp})};
    // Leaves the switch so that explainServiceFailure can choose the family by the error's cause.
    case EarlyFailure::certificateService:
      break;
    case EarlyFailure::embeddedFile:
      return {"missing_file",
              "Kivano TV Kurulum programının içindeki Kivano uygulaması eksik. Programı aldığınız "
              "yerden yeniden indirip tekrar deneyin."};
    case EarlyFailure::package:
      return {
          "package_failed",
          concat({"Kivano uygulaması TV'niz için hazırlanamadı. Tekrar deneyin. ", kAskForHelp})};
  }
  return explainServiceFailure(error);
}

}  // namespace kivano
