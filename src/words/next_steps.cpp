/*
 * Assembles the Turkish advice that several explanations share. The fixed texts are joined from
 * shared constants and quoted page labels, while the address text is made anew on each call from
 * its argument.
 */
#include "words/next_steps.h"

#include "base/concat.h"
#include "words/labels.h"

namespace kivano {

const std::string& restartSentence() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for callers.
  static const std::string sentence =
      concat({"Ardından TV'yi yeniden başlatın: ", kRestartHow, "."});
  return sentence;
}

const std::string& reopenWindowClause() {
  static const std::string clause =
      concat({"TV'de App Settings / Uygulama Ayarları sayfasını açıp kumandayla 1 2 3 4 5 yazarak "
              "Developer mode penceresini yeniden açın (nasıl yapıldığını ",
              quotedLabel(kRepeatStepsLabel), " düğmesiyle yeniden görebilirsiniz)"});
  return clause;
}

const std::string& askForHelpSentence() {
  static const std::string sentence =
      concat({"Sorun sürerse ", quotedLabel(kSaveLogLabel),
              " düğmesiyle günlük dosyasını kaydedin ve yardım isterken bu dosyayı mesajınıza "
              "ekleyin."});
  return sentence;
}

std::string thisComputersAddress(std::string_view localIp) {
  // Without an address the parentheses would be empty, so they point to the step that showed the
  // numbers.
  if (localIp.empty()) return "bu bilgisayarın adresini (Host PC IP adımında gösterilen sayıları)";
  return concat({"bu bilgisayarın adresini (", localIp, ")"});
}

}  // namespace kivano
