/*
 * Turns a failed connect into Turkish guidance that names the next step. One function goes by the
 * transport error's cause and also gives a family id; another goes by the state the TV was judged
 * to be in and gives the text alone. Both build on shared phrases for labels, addresses and
 * restarting, so the same step reads alike in either, and both end in general advice when no
 * specific case applies.
 */
#include "words/connect_failure.h"

#include "base/concat.h"
#include "words/labels.h"
#include "words/next_steps.h"

namespace kivano {

// The switch has no default: causes without advice of their own are listed and break to the
// connect_other text after it. localIp is used for the handshake family alone.
FailureExplanation explainConnectFailure(ErrorCause cause, std::string_view localIp) {
  switch (cause) {
    case ErrorCause::refused:
      return {"connect_refused",
              concat({"Bunun nedeni genellikle TV'de Developer mode'un kapalı olması ya da "
                      "açıldıktan sonra TV'nin yeniden başlatılmamış olmasıdır. Developer mode "
                      "kapalıysa ",
                      quotedLabel(kRepeatStepsLabel), " düğmesiyle adımları baştan izleyip açın. ",
                      restartSentence(), " Sonra tekrar deneyin."})};
    case ErrorCause::noAnswer:
    case ErrorCause::lookupTimedOut:  // a TV's name the resolver did not answer for in time
      return {"connect_timeout",
              "TV yanıt vermedi. Adres yanlış olabilir ya da TV kapalı veya başka bir "
              "ağa bağlı olabilir. TV'nin açık ve bu bilgisayarla aynı ağda olduğunu, adresin "
              "doğru yazıldığını kontrol edip tekrar deneyin."};
    // Three causes share one family because the advice is the same: the TV was reached, but the
    // connection did not get through its opening.
    case ErrorCause::closed:
    case ErrorCause::timedOut:
    case ErrorCause::noHandshake:
      return {
          "connect_handshake",
          concat({"TV bağlantıyı açtı ama hemen kesti. Bunun nedeni genellikle Developer mode "
                  "penceresindeki Host PC IP'nin bu bilgisayarın adresi olmamasıdır. ",
                  reopenWindowClause(), ", Host PC IP kutularına ", thisComputersAddress(localIp),
                  " yazın ve OK'e basın. ", restartSentence(), " Sonra tekrar deneyin."})};
    case ErrorCause::unknown:
    case ErrorCause::lookupFailed:
    case ErrorCause::notAuthorized:
    case ErrorCause::errorAnswer:
      break;
  }
  return {"connect_other",
          concat({"TV'nin adresini kontrol edip tekrar deneyin. ", askForHelpSentence()})};
}

namespace {

// "Salon TV'de": a name that ends in "TV" takes the suffix as "TV" does; any other name is not
// declined (its last syllable is unknown), the TV after it is.
std::string onTheTV(std::string_view name) {
  if (name.empty()) return "TV'de";
  // "Salon TV" gives "Salon TV'de", while "Salon" gives "“Salon” adlı TV'de". The match is on "TV"
  // or "tv" exactly, so a name ending in "Tv" takes the quoted form.
  const bool endsInTV = name.size() >= 2 && (name.ends_with("TV") || name.ends_with("tv"));
  return endsInTV ? std::string(name) + "'de" : concat({"“", name, "” adlı TV'de"});
}

// The undeclined counterpart of onTheTV, for sentences where the TV is the subject; here a name is
// quoted even when it ends in "TV".
std::string theTV(std::string_view name) {
  return name.empty() ? std::string("TV") : concat({"“", name, "” adlı TV"});
}

}  // namespace

std::string explainTvState(TvState state, std::string_view name, std::string_view localIp,
                           std::string_view developerIP) {
  const std::string address = thisComputersAddress(localIp);
  const std::string repeatSteps = quotedLabel(kRepeatStepsLabel);
  switch (state) {
    case TvState::devModeOff:
      return concat({onTheTV(name), " Developer mode kapalı görünüyor. ", repeatSteps,
                     " düğmesiyle adımları izleyip Developer mode'u açın, Host PC IP kutularına ",
                     address, " yazın ve OK'e basın. ", restartSentence(),
                     " Sonra tekrar deneyin."});
    // Asks for the plug to be pulled instead of using restartSentence(), and leaves the address
    // out, since the setting already names this computer.
    case TvState::notActive:
      return concat({onTheTV(name),
                     " Developer mode bu bilgisayar için açık görünüyor ama henüz etkin değil; "
                     "bazı TV'ler bu ayarı ancak fişi çekilip yeniden takıldığında kullanmaya "
                     "başlar. TV'nin fişini çekin, 10 saniye sonra yeniden takın ve TV'yi açın. "
                     "Sonra tekrar deneyin."});
    case TvState::wrongHost:
      // Without the address the TV holds, the mismatch is just an inference, so the text after
      // this block says "büyük olasılıkla" instead of quoting a value.
      if (!developerIP.empty()) {
        // With localIp empty, the clause about this computer's address drops out and the ". "
        // after it still closes the sentence.
        return concat({onTheTV(name), " Host PC IP olarak ", developerIP, " yazılı görünüyor",
                       localIp.empty() ? "" : "; bu bilgisayarın adresi ise ", localIp, ". ",
                       reopenWindowClause(), ", Host PC IP kutularına ", address,
                       " yazın ve OK'e basın. ", restartSentence(), " Sonra tekrar deneyin."});
      }
      return concat({theTV(name),
                     " bu bilgisayarın bağlantısını kesti; Developer mode penceresindeki Host PC "
                     "IP büyük olasılıkla bu bilgisayarın adresi değil. ",
                     reopenWindowClause(), ", Host PC IP kutularına ", address,
                     " yazın ve OK'e basın. ", restartSentence(), " Sonra tekrar deneyin."});
    case TvState::ready:
    case TvState::unknown:
    case TvState::absent:
      break;
  }
  // The state does not tell which step is missing, so both are covered: following the steps if
  // Developer mode is off, correcting Host PC IP if it is on.
  return concat({theTV(name),
                 " yanıt verdi ama bağlantıyı kabul etmedi. Bunun nedeni genellikle TV'de "
                 "Developer mode'un kapalı olması ya da açıldıktan sonra TV'nin yeniden "
                 "başlatılmamış olmasıdır. Developer mode kapalıysa ",
                 repeatSteps, " düğmesiyle adımları izleyip açın; açıksa ", reopenWindowClause(),
                 ", Host PC IP kutularına ", address, " yazın ve OK'e basın. ", restartSentence(),
                 " Sonra tekrar deneyin."});
}

std::string unexpectedConnectError(std::string_view what) {
  return concat({"TV ile bağlantıda beklenmedik bir hata oluştu: ", what});
}

}  // namespace kivano
