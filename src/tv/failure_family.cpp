#include "tv/failure_family.h"

#include <algorithm>
#include <cctype>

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
            "TV'nin saati geride: yeni alınan sertifika TV'nin saatine göre henüz geçerli değil. "
            "TV'nin ayarlarından tarih ve saati otomatik (ya da doğru) olarak ayarlayıp tekrar "
            "deneyin."};
  }
  if (holds(text, "author") && (holds(text, "not match") || holds(text, "mismatch"))) {
    return {"author_mismatch",
            "TV'de Kivano'nun başka biri tarafından imzalanmış bir kopyası var ve kaldırılamadı. "
            "Kivano uygulamasını TV'den kaldırıp tekrar deneyin."};
  }
  if (holds(text, "out of storage") || holds(text, "not enough space") ||
      holds(text, "no space left") || holds(text, "insufficient storage")) {
    return {"storage_full",
            "TV'de yeterli boş alan yok. TV'den kullanmadığınız birkaç uygulamayı kaldırıp tekrar "
            "deneyin."};
  }
  if (holds(text, "invalid certificate chain")) {
    return {"certificate_chain",
            "TV, Samsung'dan alınan sertifikayı kabul etmedi. Çoğunlukla TV'de tarayıcıdakinden "
            "başka bir Samsung hesabı açıktır ya da sertifika başka bir TV için alınmıştır. "
            "Tarayıcıda TV'nin kullandığı Samsung hesabıyla giriş yapın, bulunan TV'nin önünüzdeki "
            "TV olduğunu kontrol edin ve tekrar deneyin."};
  }
  if (certificateFailure(text)) {
    return {"certificate",
            "TV, paketin sertifikasını kabul etmedi. TV'nin kullandığı Samsung hesabıyla giriş "
            "yaptığınızdan ve bulunan TV'nin önünüzdeki TV olduğundan emin olup tekrar deneyin."};
  }
  return {"generic",
          "Kurulum tamamlanamadı. TV'nin açık ve bu bilgisayarla aynı ağda olduğundan emin olup "
          "tekrar deneyin. Sorun sürerse Ayrıntılar'daki metni kopyalayıp bize iletin."};
}

FailureExplanation explainInstallValidation() {
  return {"validation",
          "Kurulum için önce TV'yi bulup ona bağlanın; kurulum TV'nin adresi ve DUID'i okunduktan "
          "sonra başlar."};
}

FailureExplanation explainConnectFailure(ErrorCause cause, std::string_view localIp) {
  switch (cause) {
    case ErrorCause::refused:
      return {
          "connect_refused",
          "TV bağlantıyı reddetti. Çoğunlukla TV'de Geliştirici modu kapalıdır ya da açıldıktan "
          "sonra TV yeniden başlatılmamıştır. Geliştirici modunu açın, TV'yi kapatıp açın ve "
          "tekrar deneyin."};
    case ErrorCause::noAnswer:
      return {"connect_timeout",
              "TV zamanında yanıt vermedi. Adres yanlış olabilir, TV kapalı ya da başka bir ağa "
              "bağlı olabilir. TV'nin açık ve bu bilgisayarla aynı ağda olduğunu ve adresin doğru "
              "yazıldığını kontrol edip tekrar deneyin."};
    case ErrorCause::closed:
    case ErrorCause::timedOut:
    case ErrorCause::noHandshake: {
      const std::string address = localIp.empty()
                                      ? std::string("bu bilgisayarın adresini")
                                      : "bu bilgisayarın adresini (" + std::string(localIp) + ")";
      return {"connect_handshake",
              "TV bağlantıyı kapattı ya da el sıkışmayı tamamlamadı. Çoğunlukla Geliştirici "
              "modunda girilen Host PC IP bu bilgisayarın adresi değildir. TV'de Geliştirici modu "
              "penceresinde Host PC IP olarak " +
                  address + " girin, TV'yi yeniden başlatın ve tekrar deneyin."};
    }
    case ErrorCause::unknown:
      break;
  }
  return {"connect_other",
          "TV'ye bağlanılamadı. Adresi kontrol edip tekrar deneyin; sorun sürerse Ayrıntılar'daki "
          "metni kopyalayıp bize iletin."};
}

}  // namespace kivano
