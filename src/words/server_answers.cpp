/*
 * Answers a refusal with a sentence chosen by its kind, followed by the wizard's address on the
 * given port.
 */
#include "words/server_answers.h"

namespace kivano {

std::string serverRefusalText(ServerRefusal refusal, unsigned short port) {
  // Kept for forbidden, so the text has a first sentence in that case too.
  std::string_view sentence = "Bu istek kabul edilmedi.";
  switch (refusal) {
    case ServerRefusal::forbidden:
      break;
    case ServerRefusal::notFound:
      sentence = "Bu adreste bir sayfa yok.";
      break;
    case ServerRefusal::badRequest:
      sentence = "Bu adres okunamadı.";
      break;
  }
  return std::string(sentence) +
         " Kivano TV Kurulum sayfasını http://127.0.0.1:" + std::to_string(port) +
         "/ adresinden açın.";
}

}  // namespace kivano
