/*
 * Builds the Turkish notice around the held port's number, ending with what to do before trying
 * again.
 */
#include "words/start_up_notice.h"

namespace kivano {

std::string portHeldNotice(unsigned short port) {
  return "Kivano TV Kurulum başlatılamadı: bu bilgisayardaki başka bir program " +
         std::to_string(port) +
         " bağlantı noktasını kullanıyor. O programı kapatın ya da bilgisayarı yeniden başlatıp "
         "tekrar deneyin.";
}

}  // namespace kivano
