#include "words/install_failure.h"

#include <algorithm>
#include <cctype>

#include "base/concat.h"
#include "platform/settings.h"
#include "words/labels.h"
#include "words/next_steps.h"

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

}  // namespace

FailureExplanation explainInstallerOutput(std::string_view installerOutput) {
  const std::string text = lowered(installerOutput);
  if (holds(text, "not valid yet") || holds(text, "not yet valid")) {
    return {"clock_behind",
            "TV'nin saati geri kalmış; bu yüzden Samsung'dan alınan kurulum izni TV'ye göre henüz "
            "geçerli değil. Kumandadaki Ana Sayfa tuşuna basıp TV'nin ayarlarında Settings › "
            "General › System Manager › Time › Clock sayfasını açın; Clock Mode'u Auto yapın ya "
            "da tarihi ve saati elle doğru girin. Sonra tekrar deneyin."};
  }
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
  if (certificateFailure(text)) {
    return {
        "certificate",
        "TV, Samsung'dan alınan kurulum iznini kabul etmedi. TV'de açık olan Samsung hesabıyla "
        "giriş yaptığınızdan ve bulunan TV'nin önünüzdeki TV olduğundan emin olun, sonra tekrar "
        "deneyin."};
  }
  return {"generic", concat({"TV'nin açık ve bu bilgisayarla aynı ağda olduğundan emin olun, "
                             "sonra tekrar deneyin. ",
                             askForHelpSentence()})};
}

FailureExplanation explainUnexpectedFailure() {
  return {"generic", concat({"Kurulum beklenmedik bir hata yüzünden durdu. Tekrar deneyin. ",
                             askForHelpSentence()})};
}

FailureExplanation explainInstallValidation() {
  return {"validation",
          "Kurulum için önce TV'yi bulun ya da adresini girip ona bağlanın; kurulum ancak TV "
          "bulunduktan sonra başlar."};
}

namespace {

// The certificate service's failures, by what was seen on the way; its answers stay out of the
// explanation.
FailureExplanation explainServiceFailure(const Error& error) {
  if (error.cause == ErrorCause::notAuthorized) {
    return {"signin_rejected",
            concat({"Samsung girişiniz doğrulanamadı. ", quotedLabel(kRetryLabel),
                    " düğmesine basın ve Samsung hesabınızla yeniden giriş yapın."})};
  }
  // A name that cannot be looked up, or no answer to the lookup, almost always means no internet.
  if (error.cause == ErrorCause::lookupFailed || error.cause == ErrorCause::lookupTimedOut) {
    return {"no_internet",
            "Bu bilgisayar internete bağlı görünmüyor: Samsung'un sunucusu bulunamadı. İnternet "
            "bağlantınızı kontrol edin (örneğin bir web sitesi açılıyor mu?) ve tekrar deneyin."};
  }
  if (error.cause == ErrorCause::errorAnswer) {
    return {"service_error",
            concat({"Samsung'un sunucusu şu anda kurulum izni veremiyor. Birkaç dakika sonra "
                    "tekrar deneyin. ",
                    askForHelpSentence()})};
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
              "Samsung girişi başlatılamadı: bilgisayarınızda çalışan başka bir program, Kivano TV "
              "Kurulum'un Samsung girişi için kullandığı bağlantıyı meşgul ediyor. Açık "
              "programları kapatın ya da bilgisayarı yeniden başlatın, sonra tekrar deneyin."};
    case EarlyFailure::signInTimeout:
      return {"signin_timeout", error.message};
    case EarlyFailure::accountWithoutEmail:
      return {"account_email",
              concat({"Samsung hesabınızda kayıtlı bir e-posta adresi yok. ", accountHost(),
                      " adresinde hesabınıza bir e-posta adresi ekleyin, sonra tekrar deneyin."})};
    case EarlyFailure::key:
      return {"key_failed",
              concat({"Kurulum için gereken güvenlik anahtarı bu bilgisayarda oluşturulamadı. "
                      "Tekrar deneyin; olmazsa bilgisayarı yeniden başlatıp bir kez daha deneyin. ",
                      askForHelpSentence()})};
    case EarlyFailure::certificateService:
      break;
    case EarlyFailure::embeddedFile:
      return {"missing_file",
              "Kivano TV Kurulum programının içindeki Kivano uygulaması eksik. Programı aldığınız "
              "yerden yeniden indirip tekrar deneyin."};
    case EarlyFailure::package:
      return {"package_failed", concat({"Kivano uygulaması TV'niz için hazırlanamadı. Tekrar "
                                        "deneyin. ",
                                        askForHelpSentence()})};
  }
  return explainServiceFailure(error);
}

std::string keyNotMadeMessage(std::string_view why) {
  return concat({"TV için anahtar hazırlanamadı (", why, "). Tekrar deneyin."});
}

}  // namespace kivano
