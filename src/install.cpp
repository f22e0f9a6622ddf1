#include "commands.h"

namespace kivano {

// Placeholder until the install pipeline lands.
boost::asio::awaitable<void> handleInstall(App&, CommandArgs) {
  co_return;
}

}  // namespace kivano
