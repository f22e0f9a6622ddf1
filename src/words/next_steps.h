// The steps several explanations share, each worded once: restarting the TV, opening the
// Developer mode window again, asking for help with the saved log, and this computer's address
// as the one to type for Host PC IP. The page says the restart the same way; a unit test holds
// the page to kRestartHow. Pure text.
#pragma once

#include <string>
#include <string_view>

namespace kivano {

// How to restart these TVs, as the page says it after "…yeniden başlatın:": a short press of the
// power key only puts them to sleep.
inline constexpr std::string_view kRestartHow =
    "Kumandadaki güç tuşunu TV kapanıp yeniden açılana kadar basılı tutun ya da TV'nin fişini "
    "çekip 10 saniye sonra yeniden takın";

// "Ardından TV'yi yeniden başlatın: " and kRestartHow, as one sentence.
const std::string& restartSentence();

// How to open the Developer mode window again (a clause, continued by the caller): the same keys
// as the first time, on the same page; the page's "Adımları tekrarla" shows them for either remote.
const std::string& reopenWindowClause();

// Where no next step is known, the log saved from the failure screen is what helps someone else
// help.
const std::string& askForHelpSentence();

// What to type as Host PC IP: this computer's address on the TV's network, or without one the
// numbers the guide showed.
std::string thisComputersAddress(std::string_view localIp);

}  // namespace kivano
