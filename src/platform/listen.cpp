#include "platform/listen.h"

#include <boost/asio/socket_base.hpp>

namespace kivano {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

boost::system::error_code listenExclusively(tcp::acceptor& acceptor,
                                            const tcp::endpoint& endpoint) {
  boost::system::error_code ec;
  acceptor.open(endpoint.protocol(), ec);
#if defined(_WIN32)
  using exclusive_address_use =
      asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
  if (!ec) acceptor.set_option(exclusive_address_use(true), ec);
#else
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
#endif
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) acceptor.close();
  return ec;
}

}  // namespace kivano
