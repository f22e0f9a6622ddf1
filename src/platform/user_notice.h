// Telling the user why the program stopped before the wizard could open, where the user looks:
// on Windows in a message box (the program has no console window), elsewhere on standard error.
// What differs between Windows and the other systems stays behind this header.
#pragma once

#include <string_view>

namespace kivano {

// Shows the message and returns once the user has read it (Windows: closed the box). With
// KIVANO_NOTICE_TO_STDERR set, which only tests do, Windows writes it to standard error as well
// instead of waiting for a click that never comes.
void tellUser(std::string_view message);

}  // namespace kivano
