#include "words/sign_in_pages.h"

#include "base/concat.h"
#include "words/labels.h"

namespace kivano {

// Every page sends the user back to the wizard's tab; the waiting one must not have them close
// this tab while the sign-in is still to come, and names the wizard's button that opens the
// sign-in page again (someone who lands here has no sign-in page in front of them).
const SignInPages& signInPages() {
  static const SignInPages pages{
      .title = "Samsung girişi – Kivano TV Kurulum",
      .signedIn = {"Samsung hesabınız doğrulandı",
                   "Kurulum devam ediyor. Bu sekmeyi kapatıp Kivano TV Kurulum sekmesine "
                   "dönebilirsiniz."},
      .waiting = {"Samsung girişi bekleniyor",
                  concat({"Samsung girişi henüz tamamlanmadı. Giriş sayfası kapandıysa Kivano TV "
                          "Kurulum sekmesine dönüp ",
                          quotedLabel(kReopenSignInLabel),
                          " düğmesine basın. Giriş yaptığınızda kurulum orada kendiliğinden devam "
                          "eder."})},
      .stopped = {"Kurulum durduruldu",
                  "Kurulumu durdurduğunuz için bu giriş kullanılmadı. Bu sekmeyi kapatıp Kivano "
                  "TV Kurulum sekmesine dönebilir, kurulumu oradan yeniden başlatabilirsiniz."},
      .refused = "Bu istek kabul edilmedi: bu adres yalnızca Samsung girişinden dönüş içindir.",
  };
  return pages;
}

}  // namespace kivano
