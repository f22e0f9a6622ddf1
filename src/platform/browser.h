// Opening a page in the user's default browser. What differs between Windows and the other
// systems stays behind this header.
#pragma once

#include <string>

namespace kivano {

// Asks the system to open the URL in the default browser and returns at once. On Windows this
// starts "rundll32 url.dll,FileProtocolHandler URL"; elsewhere "xdg-open URL". Never through a
// shell. Logs "browser open failed: ..." when the program cannot be started.
void openBrowser(const std::string& url);

}  // namespace kivano
