#include "tv/failure_family.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace kivano {
namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool holds(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// "install failed[118" as a whole number: the installer's certificate failures.
bool certificateFailure(std::string_view output) {
  constexpr std::string_view kCode = "install failed[118";
  for (auto at = output.find(kCode); at != std::string_view::npos;
       at = output.find(kCode, at + 1)) {
    const auto next = at + kCode.size();
    if (next == output.size() || !std::isdigit(static_cast<unsigned char>(output[next])))
      return true;
  }
  return false;
}

// The one restart instruction: a short press of the power key only puts these TVs to sleep.
constexpr std::string_view kRestart =
    "TV'yi yeniden başlatın: kumandadaki güç tuşunu TV kapanıp yeniden açılana kadar basılı tutun "
    "ya da TV'nin fişini çekip 10 saniye sonra yeniden takın.";

// Where no next step is known, the raw text under "Ayrıntılar" is what helps someone else help.
constexpr std::string_view kAskForHelp =
    "Sorun sürerse Ayrıntılar'daki metni kopyalayın ve yardım isterken ekleyin.";

std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto part : parts) out += part;
  return out;
}

}  // namespace

FailureExplanation explainInstallerOutput(std::string_view installerOutput) {
  const std::string text = lowered(installerOutput);
  if (holds(text, "not valid yet") || holds(text, "not yet valid")) {
    return {"clock_behind",
            "TV'nin saati geride: Samsung'dan alınan kurulum izni, TV'nin saatine göre henüz "
            "geçerli değil. TV'nin Settings / Ayarlar menüsünde tarih ve saati otomatik olarak (ya "
            "da elle doğru) ayarlayıp tekrar deneyin."};
  }
  if (holds(text, "author") && (holds(text, "not match") || holds(text, "mismatch"))) {
    return {"author_mismatch",
            "TV'de Kivano'nun başka bir yoldan kurulmuş bir kopyası var ve kaldırılamadı. Kivano "
            "uygulamasını TV'den kaldırıp tekrar deneyin."};
  }
  if (holds(text, "out of storage") || holds(text, "not enough space") ||
      holds(text, "no space left") || holds(text, "insufficient storage")) {
    return {"storage_full",
            "TV'de yeterli boş alan yok. TV'den kullanmadığınız birkaç uygulamayı kaldırıp tekrar "
            "deneyin."};
  }
  if (holds(text, "invalid certificate chain")) {
    return {"certificate_chain",
            "TV, Samsung'dan alınan kurulum iznini kabul etmedi. Çoğunlukla TV'de tarayıcıdakinden "
            "başka bir Samsung hesabı açıktır ya da izin başka bir TV için alınmıştır. Tarayıcıda "
            "TV'nin kullandığı Samsung hesabıyla giriş yapın, bulunan TV'nin önünüzdeki TV "
            "olduğunu kontrol edin ve tekrar deneyin."};
  }
  if (certificateFailure(text)) {
    return {
        "certificate",
        "TV, uygulamanın kurulum iznini kabul etmedi. TV'nin kullandığı Samsung hesabıyla giriş "
        "yaptığınızdan ve bulunan TV'nin önünüzdeki TV olduğundan emin olup tekrar deneyin."};
  }
  return {"generic", joined({"Kurulum tamamlanamadı. TV'nin açık ve bu bilgisayarla aynı ağda "
                             "olduğundan emin olup tekrar deneyin. ",
                             kAskForHelp})};
}

FailureExplanation explainInstallValidation() {
  return {"validation",
          "Kurulum için önce TV'yi bulun ya da adresini girip ona bağlanın; kurulum ancak TV "
          "bulunduktan sonra başlar."};
}

FailureExplanation explainConnectFailure(ErrorCause cause, std::string_view localIp) {
  switch (cause) {
    case ErrorCause::refused:
      return {"connect_refused",
              joined({"TV bağlantıyı reddetti. Çoğunlukla TV'de Developer mode kapalıdır ya da "
                      "açıldıktan sonra TV yeniden başlatılmamıştır. Developer mode'u açın. ",
                      kRestart, " Sonra tekrar deneyin."})};
    case ErrorCause::noAnswer:
    case ErrorCause::lookupTimedOut:  // a TV's name the resolver did not answer for in time
      return {"connect_timeout",
              "TV zamanında yanıt vermedi. Adres yanlış olabilir ya da TV kapalı veya başka bir "
              "ağa bağlı olabilir. TV'nin açık ve bu bilgisayarla aynı ağda olduğunu, adresin "
              "doğru yazıldığını kontrol edip tekrar deneyin."};
    case ErrorCause::closed:
    case ErrorCause::timedOut:
    case ErrorCause::noHandshake: {
      const std::string address = localIp.empty()
                                      ? std::string("bu bilgisayarın adresini")
                                      : "bu bilgisayarın adresini (" + std::string(localIp) + ")";
      return {"connect_handshake",
              joined({"TV bağlantıyı kesti. Çoğunlukla Developer mode penceresindeki Host PC IP, "
                      "bu bilgisayarın adresi değildir. TV'de Developer mode penceresini yeniden "
                      "açın ve Host PC IP kutularına ",
                      address, " yazın. ", kRestart, " Sonra tekrar deneyin."})};
    }
    case ErrorCause::unknown:
    case ErrorCause::lookupFailed:
    case ErrorCause::notAuthorized:
    case ErrorCause::errorAnswer:
      break;
  }
  return {"connect_other",
          joined({"TV'ye bağlanılamadı. Adresi kontrol edip tekrar deneyin. ", kAskForHelp})};
}

namespace {

// "Salon TV'de": a name that ends in "TV" takes the suffix as "TV" does; any other name is not
// declined (its last syllable is unknown), the TV after it is.
std::string onTheTV(std::string_view name) {
  if (name.empty()) return "TV'de";
  const bool endsInTV = name.size() >= 2 && (name.ends_with("TV") || name.ends_with("tv"));
  return endsInTV ? std::string(name) + "'de" : joined({"“", name, "” adlı TV'de"});
}

std::string theTV(std::string_view name) {
  return name.empty() ? std::string("TV") : joined({"“", name, "” adlı TV"});
}

}  // namespace

std::string explainTvState(std::string_view state, std::string_view name, std::string_view localIp,
                           std::string_view developerIP) {
  const std::string address = localIp.empty()
                                  ? std::string("bu bilgisayarın adresini")
                                  : "bu bilgisayarın adresini (" + std::string(localIp) + ")";
  if (state == "devModeOff") {
    return joined({onTheTV(name),
                   " Developer mode kapalı görünüyor. “Adımları tekrarla” düğmesiyle adımları "
                   "izleyip Developer mode'u açın, Host PC IP kutularına ",
                   address, " yazın ve OK'e basın. ", kRestart, " Sonra tekrar deneyin."});
  }
  if (state == "notActive") {
    return joined({onTheTV(name),
                   " Developer mode bu bilgisayar için açık görünüyor ama henüz etkin değil; bazı "
                   "TV'ler bu ayarı ancak fişi çekilip yeniden takıldığında kullanmaya başlar. "
                   "TV'nin fişini çekin, 10 saniye sonra yeniden takın ve TV'yi açın. Sonra tekrar "
                   "deneyin."});
  }
  if (state == "wrongHost" && !developerIP.empty()) {
    return joined({onTheTV(name), " Host PC IP olarak ", developerIP, " yazılı görünüyor",
                   localIp.empty() ? "" : "; bu bilgisayarın adresi ", localIp,
                   ". Developer mode penceresini yeniden açın, Host PC IP kutularına ", address,
                   " yazın ve OK'e basın. ", kRestart, " Sonra tekrar deneyin."});
  }
  if (state == "wrongHost") {
    return joined({theTV(name),
                   " bağlantıyı kabul etmedi; Developer mode penceresindeki Host PC IP büyük "
                   "olasılıkla bu bilgisayarın adresi değil. Developer mode penceresini yeniden "
                   "açın, Host PC IP kutularına ",
                   address, " yazın ve OK'e basın. ", kRestart, " Sonra tekrar deneyin."});
  }
  return joined({theTV(name),
                 " yanıt verdi ama bağlantıyı kabul etmedi. Bunun nedeni genellikle TV'de "
                 "Developer mode'un kapalı olması ya da açıldıktan sonra TV'nin yeniden "
                 "başlatılmamış olmasıdır. Developer mode'u açın, Host PC IP kutularına ",
                 address, " yazın ve OK'e basın. ", kRestart, " Sonra tekrar deneyin."});
}

namespace {

// The certificate service's failures, by what was seen on the way. Its refusal of the sign-in is
// told in Turkish where the answer is judged; its other answers stay out of the explanation.
FailureExplanation explainServiceFailure(const Error& error) {
  if (error.cause == ErrorCause::notAuthorized) return {"signin_rejected", error.message};
  // A name that cannot be looked up, or no answer to the lookup, almost always means no internet.
  if (error.cause == ErrorCause::lookupFailed || error.cause == ErrorCause::lookupTimedOut) {
    return {"no_internet",
            "Bu bilgisayar internete bağlı görünmüyor: Samsung'un sunucusu bulunamadı. İnternet "
            "bağlantınızı kontrol edin (örneğin bir web sitesi açılıyor mu?) ve tekrar deneyin."};
  }
  if (error.cause == ErrorCause::errorAnswer) {
    return {"service_error",
            joined({"Samsung'un sunucusu şu anda kurulum izni vermedi. Birkaç dakika sonra tekrar "
                    "deneyin. ",
                    kAskForHelp})};
  }
  return {"service_unreachable",
          "Samsung'un sunucusuna ulaşılamadı. İnternet bağlantınızı kontrol edin ve birkaç dakika "
          "sonra tekrar deneyin."};
}

}  // namespace

FailureExplanation explainEarlyFailure(EarlyFailure where, const Error& error) {
  switch (where) {
    case EarlyFailure::signInPort:
      return {"signin_port",
              "Samsung girişi başlatılamadı, çünkü bu bilgisayarda başka bir program Kivano TV "
              "Kurulum'un girişten dönüş için kullandığı bağlantıyı tutuyor. Açık programları "
              "kapatın ya da bilgisayarı yeniden başlatın, sonra tekrar deneyin."};
    case EarlyFailure::signInTimeout:
      return {"signin_timeout", error.message};
    case EarlyFailure::accountWithoutEmail:
      return {"account_email", error.message};
    case EarlyFailure::key:
      return {"key_failed",
              joined({"Kurulum için gereken güvenlik anahtarı bu bilgisayarda oluşturulamadı. "
                      "Tekrar deneyin; olmazsa bilgisayarı yeniden başlatıp bir kez daha deneyin. ",
                      kAskForHelp})};
    case EarlyFailure::certificateService:
      break;
    case EarlyFailure::embeddedFile:
      return {"missing_file",
              "Kivano TV Kurulum programının içindeki Kivano uygulaması eksik. Programı aldığınız "
              "yerden yeniden indirip tekrar deneyin."};
    case EarlyFailure::package:
      return {
          "package_failed",
          joined({"Kivano uygulaması TV'niz için hazırlanamadı. Tekrar deneyin. ", kAskForHelp})};
  }
  return explainServiceFailure(error);
}

}  // namespace kivano
