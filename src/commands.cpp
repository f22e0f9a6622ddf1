#include "commands.h"

namespace kivano {

// Placeholders until the TV link lands.
boost::asio::awaitable<void> handleScan(App&, CommandArgs) {
  co_return;
}
boost::asio::awaitable<void> handleConnect(App&, CommandArgs) {
  co_return;
}

}  // namespace kivano
