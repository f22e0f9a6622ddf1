// Listening sockets on our fixed loopback ports, and the one way both listeners accept.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>
#include <string_view>
#include <tuple>

namespace kivano {

// Opens the acceptor, binds it to the endpoint and listens. On Windows the port is claimed
// exclusively (SO_EXCLUSIVEADDRUSE): there SO_REUSEADDR, and on older systems even no option at
// all, would let another program bind the same port alongside and take our connections.
// Elsewhere SO_REUSEADDR lets a new listener bind while old connections linger in TIME_WAIT, and
// the system still refuses a second listener.
boost::system::error_code listenExclusively(boost::asio::ip::tcp::acceptor& acceptor,
                                            const boost::asio::ip::tcp::endpoint& endpoint);

// True when a request's Host header names our loopback listener on `port`, as "127.0.0.1:port" or
// "localhost:port" in any letter case. A page elsewhere that reaches the listener through DNS
// rebinding sends its own host name, and is refused on that.
bool namesLoopbackListener(std::string_view host, unsigned short port);

// The next connection on a listening acceptor. A passing shortage (out of descriptors, buffers or
// memory, a connection that went away before it was taken) is waited out, 5 ms at first and twice
// as long each time after, up to 1 s, rather than ending the listener; any other error (the
// acceptor was closed, or broke) is returned with a closed socket.
boost::asio::awaitable<std::tuple<boost::system::error_code, boost::asio::ip::tcp::socket>>
acceptConnection(boost::asio::ip::tcp::acceptor& acceptor);

}  // namespace kivano
