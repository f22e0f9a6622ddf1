#include "words/install_failure.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

#include "base/concat.h"
#include "platform/settings.h"
#include "tv/platform.h"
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

bool holdsAny(std::string_view text, std::initializer_list<std::string_view> parts) {
  return std::any_of(parts.begin(), parts.end(),
                     [text](std::string_view part) { return holds(text, part); });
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

// What TVs print that is no failure: the uninstall of a copy that was not there.
constexpr std::string_view kNoFailures[] = {"uninstall failed[132]"};

// The output without the lines that are no failure, lowered for the table's marks.
std::string judgedText(std::string_view output) {
  std::string text;
  while (!output.empty()) {
    const auto end = output.find('\n');
    const std::string line = lowered(output.substr(0, end));
    const bool harmless = std::any_of(std::begin(kNoFailures), std::end(kNoFailures),
                                      [&line](std::string_view mark) { return holds(line, mark); });
    if (!harmless) text += line + "\n";
    output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
  }
  return text;
}

// "Bu TV (Salon TV · UE40KU6000)": the TV as it called itself, where it did.
std::string thisTV(const TvPlatformFacts& tv) {
  std::string called = tv.name;
  if (!tv.modelName.empty() && tv.modelName != tv.name) {
    called += (called.empty() ? "" : " · ") + tv.modelName;
  }
  return called.empty() ? std::string("Bu TV") : concat({"Bu TV (", called, ")"});
}

// "2019 ya da daha yeni model Samsung TV'lerde": the TVs that take the package.
std::string newEnoughTVs(std::string_view required) {
  const int year = firstModelYearWith(required);
  if (year != 0) return concat({std::to_string(year), " ya da daha yeni model Samsung TV'lerde"});
  if (!required.empty()) return concat({"Tizen ", required, " ya da daha yeni Samsung TV'lerde"});
  return "daha yeni Samsung TV'lerde";
}

// --- the sentences of the verdicts ---------------------------------------------------------------

std::string clockBehind(const TvPlatformFacts&) {
  return "TV'nin saati geri kalmış; bu yüzden Samsung'dan alınan kurulum izni TV'ye göre henüz "
         "geçerli değil. TV'nin saatini internetten alması için üç dakika beklendi, ama saat "
         "düzelmedi. Kumandadaki Ana Sayfa tuşuna basıp TV'nin ayarlarında Settings › General › "
         "System Manager › Time › Clock sayfasını açın; Clock Mode'u Auto yapın ya da tarihi ve "
         "saati elle doğru girin. Sonra tekrar deneyin.";
}

std::string authorMismatch(const TvPlatformFacts&) {
  return concat(
      {"TV'de Kivano'nun başka bir yolla kurulmuş bir kopyası var ve TV onun "
       "otomatik olarak kaldırılmasına izin vermedi. Kivano'yu kumandayla TV'den silin "
       "(App Settings / Uygulama Ayarları sayfasında Kivano'yu seçip Delete), sonra ",
       quotedLabel(kRetryLabel), " düğmesine basın."});
}

std::string storageFull(const TvPlatformFacts&) {
  return concat(
      {"TV'de yeterli boş alan yok; Kivano için yaklaşık 100 MB gerekiyor. Kumandadaki "
       "ev simgeli Ana Sayfa tuşuna basıp App Settings / Uygulama Ayarları sayfasını "
       "açın; kullanmadığınız bir ya da birkaç uygulamayı seçip Delete ile silin. Sonra ",
       quotedLabel(kRetryLabel), " düğmesine basın."});
}

std::string privilegeLevel(const TvPlatformFacts&) {
  return concat(
      {"Bu Kivano paketi, Samsung'un verdiği kurulum izninin kapsamadığı yetkiler "
       "istiyor. Bunu TV'de ya da Samsung hesabınızda düzeltmek mümkün değil; paketin, "
       "Kivano'yu yayımlayanlar tarafından düzeltilmesi gerekiyor. ",
       quotedLabel(kSaveLogLabel),
       " düğmesiyle günlük dosyasını kaydedin ve Kivano TV Kurulum'u nereden aldıysanız "
       "oraya bu dosyayla birlikte haber verin."});
}

std::string certificateDamaged(const TvPlatformFacts&) {
  return concat({"Samsung'dan alınan kurulum izni TV'ye bozuk ulaştı. ", quotedLabel(kRetryLabel),
                 " düğmesine basın ve Samsung hesabınızla yeniden giriş yapın; yeni bir kurulum "
                 "izni alınır."});
}

std::string halfInstalled(const TvPlatformFacts&) {
  return concat(
      {"TV'de Kivano'nun önceki bir denemeden yarım kalmış bir kurulumu var ve "
       "kaldırılıp yeniden kurulamadı. Önce Kivano'yu kumandayla TV'den silin (App "
       "Settings / Uygulama Ayarları sayfasında Kivano'yu seçip Delete); listede yoksa bu "
       "adımı atlayın. ",
       restartSentence(), " Sonra ", quotedLabel(kRetryLabel), " düğmesine basın."});
}

std::string tooOldSentence(const TvPlatformFacts& tv) {
  return explainTooOld(tv).explanation;
}

std::string certificateChain(const TvPlatformFacts&) {
  return "TV, Samsung'dan alınan kurulum iznini kabul etmedi. Bunun nedeni genellikle TV'de, "
         "tarayıcıda giriş yaptığınızdan farklı bir Samsung hesabının açık olması ya da iznin "
         "başka bir TV için alınmış olmasıdır. Tarayıcıda, TV'de açık olan Samsung hesabıyla giriş "
         "yapın; bulunan TV'nin adının ve adresinin önünüzdeki TV'ye ait olduğundan emin olun, "
         "sonra tekrar deneyin.";
}

std::string certificateRefused(const TvPlatformFacts&) {
  return "TV, Samsung'dan alınan kurulum iznini kabul etmedi. TV'de açık olan Samsung hesabıyla "
         "giriş yaptığınızdan ve bulunan TV'nin önünüzdeki TV olduğundan emin olun, sonra tekrar "
         "deneyin.";
}

std::string generic(const TvPlatformFacts&) {
  return concat(
      {"TV'nin açık ve bu bilgisayarla aynı ağda olduğundan emin olun, sonra tekrar "
       "deneyin. ",
       askForHelpSentence()});
}

// One row of the table: when it applies (to the lowered output, without its harmless lines),
// its family, whether trying again helps and what the user is told.
struct VerdictRow {
  bool (*applies)(std::string_view text, const TvPlatformFacts& tv);
  std::string_view family;
  TvRetry retry;
  std::string (*sentence)(const TvPlatformFacts& tv);
};

// The TV's verdicts, the first that applies wins: the reasons a TV names come before the bare
// codes, and a bare refusal of a TV below the package's platform is its age.
constexpr VerdictRow kVerdicts[] = {
    // "Check certificate error : :Certificate in signature is not valid yet.:<-7>": the TV's
    // clock is behind the permission's start, as after it was unplugged, until it sets its clock.
    {[](std::string_view t, const TvPlatformFacts&) {
       return holdsAny(t, {"not valid yet", "not yet valid"});
     },
     "clock_behind", TvRetry::clock, clockBehind},
    // "Author certificate not match", and the newer sets' "Package with the same id and
    // different certificate has been already installed": a copy installed another way, which the
    // uninstall between the two runs of the attempt did not remove.
    {[](std::string_view t, const TvPlatformFacts&) {
       return holds(t, "package with the same id and different certificate") ||
              (holds(t, "author") && holdsAny(t, {"not match", "mismatch"}));
     },
     "author_mismatch", TvRetry::no, authorMismatch},
    // "download failed[116]": no room for the package (about 100 MB must be free).
    {[](std::string_view t, const TvPlatformFacts&) {
       return holdsAny(t, {"download failed[116]", "out of storage", "not enough space",
                           "no space left", "insufficient storage"});
     },
     "storage_full", TvRetry::no, storageFull},
    // "install failed[118, -14], reason: Signature error", "[MISMATCHED_PRIVILEGE_LEVEL]": the
    // package asks for more than a public-level permission gives.
    {[](std::string_view t, const TvPlatformFacts&) {
       return holdsAny(t, {"mismatched_privilege_level", "install failed[118, -14]"});
     },
     "privilege_level", TvRetry::no, privilegeLevel},
    // "Invalid format of certificate in signature.:<-2>": a new permission helps, the same does
    // not.
    {[](std::string_view t, const TvPlatformFacts&) {
       return holds(t, "invalid format of certificate");
     },
     "certificate_damaged", TvRetry::no, certificateDamaged},
    // "install failed[118, -22], reason: Security error : :Invalid function parameter was
    // given:<2>": a copy half installed by an earlier attempt; the next attempt uninstalls it
    // and installs again.
    {[](std::string_view t, const TvPlatformFacts&) {
       return holds(t, "invalid function parameter");
     },
     "half_installed", TvRetry::once, halfInstalled},
    // "install failed[118012]" (Tizen 4 and older): the TV does not permit this distributor.
    {[](std::string_view t, const TvPlatformFacts&) { return holds(t, "install failed[118012]"); },
     "too_old", TvRetry::no, tooOldSentence},
    {[](std::string_view t, const TvPlatformFacts&) {
       return holds(t, "invalid certificate chain");
     },
     "certificate_chain", TvRetry::once, certificateChain},
    // "install failed[118]", "[118019]", "[118, -4]", "Operation not allowed" from a TV below the
    // package's platform: its age, not the permission.
    {[](std::string_view t, const TvPlatformFacts& tv) {
       return tooOld(tv) && holdsAny(t, {"install failed[118", "operation not allowed"});
     },
     "too_old", TvRetry::no, tooOldSentence},
    {[](std::string_view t, const TvPlatformFacts&) { return certificateFailure(t); },
     "certificate", TvRetry::once, certificateRefused},
};

}  // namespace

bool tooOld(const TvPlatformFacts& tv) {
  return versionBelow(tv.version, tv.required);
}

FailureExplanation explainTooOld(const TvPlatformFacts& tv) {
  // The TV's year or version is said only where it shows the TV below the package's platform;
  // otherwise it is the TV's refusal of the way Kivano is installed that tells its age.
  std::string age;
  if (!tooOld(tv)) {
    age = "Kivano'nun kurulduğu yolu kabul etmiyor; bunu eski Samsung TV'ler yapar.";
  } else if (tv.modelYear != 0) {
    age = concat({std::to_string(tv.modelYear), " model bir Samsung TV;"});
  } else {
    age = concat({"Tizen ", tv.version, " ile çalışan bir Samsung TV;"});
  }
  return {"too_old",
          concat({thisTV(tv), " ", age, tooOld(tv) ? " Kivano ise" : " Kivano", " yalnızca ",
                  newEnoughTVs(tv.required),
                  " çalışıyor. Bu yüzden Kivano bu TV'ye kurulamaz. Evinizde daha yeni bir Samsung "
                  "TV varsa Kivano'yu ona kurabilirsiniz."})};
}

InstallVerdict judgeInstallerOutput(std::string_view installerOutput, const TvPlatformFacts& tv) {
  const std::string text = judgedText(installerOutput);
  for (const VerdictRow& row : kVerdicts) {
    if (row.applies(text, tv)) return {{std::string(row.family), row.sentence(tv)}, row.retry};
  }
  return {{"generic", generic(tv)}, TvRetry::once};
}

FailureExplanation explainInstallerOutput(std::string_view installerOutput) {
  return judgeInstallerOutput(installerOutput, {}).explained;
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
