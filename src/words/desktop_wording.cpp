#include "words/desktop_wording.h"

#include "base/concat.h"
#include "words/labels.h"

namespace kivano {

// Each text reads right with the words around it in either wording: sentences that lean on each
// other are replaced together (the found screen's two), so that none points at words that are
// gone. Each old text stands in the page on one line, so that the page's script keeps it whole.
const std::vector<std::pair<std::string, std::string>>& desktopWording() {
  static const std::string signInButton = quotedLabel(kSignInAndInstallLabel);
  static const std::vector<std::pair<std::string, std::string>> wording = {
      {"Bu cihaz ve TV aynı Wi-Fi ağında olsun",
       "Bu bilgisayar ve TV aynı ağda olsun (Wi-Fi ya da kablo)"},
      {"TV açık ve bu cihazla aynı Wi-Fi'da mı?", "TV açık ve bu bilgisayarla aynı ağda mı?"},
      {concat({"Samsung, uygulamayı TV'nize kurabilmek için Samsung hesabınızla giriş yapmanızı "
               "istiyor. ",
               signInButton, " düğmesine bastığınızda giriş sayfası açılır."}),
       concat({"Samsung, uygulamayı TV'nize kurabilmek için Samsung hesabınızla giriş yapmanızı "
               "istiyor. ",
               signInButton,
               " düğmesine bastığınızda Samsung giriş sayfası yeni bir sekmede açılır; giriş "
               "yaptıktan sonra bu sekmeye dönün."})},
      {"Samsung giriş sayfası açıldı; orada Samsung hesabınızla giriş yapın",
       "Samsung giriş sayfası yeni bir sekmede açıldı; orada Samsung hesabınızla giriş yapın"},
      {"Bu cihaz bir ağa bağlı görünmüyor. Cihazı TV'nin bağlı olduğu Wi-Fi ağına bağlayın, sonra "
       "sayfayı yenileyin.",
       "Bu bilgisayar bir ağa bağlı görünmüyor. Bilgisayarı TV'nin bağlı olduğu ev ağına (Wi-Fi ya "
       "da kablo) bağlayın, sonra bu sayfayı yenileyin."},
      {"Bu sayılar, bu cihazın ev ağındaki adresidir.",
       "Bu sayılar, bu bilgisayarın ev ağındaki adresidir."},
      {"Kivano bir gün açılmazsa bu uygulamayı yeniden açmanız yeterli.",
       "Kivano bir gün açılmazsa bu programı yeniden çalıştırmanız yeterli."},
  };
  return wording;
}

}  // namespace kivano
