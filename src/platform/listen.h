// Listening sockets on our fixed loopback ports.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

namespace kivano {

// Opens the acceptor, binds it to the endpoint and listens. On Windows the port is claimed
// exclusively (SO_EXCLUSIVEADDRUSE): there SO_REUSEADDR, and on older systems even no option at
// all, would let another program bind the same port alongside and take our connections.
// Elsewhere SO_REUSEADDR lets a new listener bind while old connections linger in TIME_WAIT, and
// the system still refuses a second listener.
boost::system::error_code listenExclusively(boost::asio::ip::tcp::acceptor& acceptor,
                                            const boost::asio::ip::tcp::endpoint& endpoint);

}  // namespace kivano
