// Windows-only check program for the Wine checks: who may bind a port that a program holds.
//   kivano-port-probe signin SECONDS       the sign-in callback listener, waiting that long;
//                                          prints its result
//   kivano-port-probe hold PORT SECONDS    a plain listener (no socket option), as a program
//                                          that does not claim its port would have
//   kivano-port-probe bind PORT            a second program's attempt with SO_REUSEADDR; prints
//                                          "bound" or "refused: <error>"
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "signin/callback_listener.h"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  asio::io_context io;
  if (mode == "signin" && argc == 3) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(std::stoi(argv[2]));
    std::optional<kivano::Result<kivano::SamsungAuth>> auth;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          // Only the port and the result matter here, not what the pages say.
          auth = co_await kivano::waitForSamsungAuth(deadline, kivano::SignInPages{});
        },
        asio::detached);
    io.run();
    std::cout << (*auth ? "credentials" : "error: " + auth->error().message) << "\n";
    return *auth ? 0 : 1;
  }
  if ((mode == "hold" && argc == 4) || (mode == "bind" && argc == 3)) {
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(),
                                 static_cast<unsigned short>(std::stoi(argv[2])));
    tcp::acceptor acceptor(io);
    boost::system::error_code ec;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec && mode == "bind") acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      std::cout << "refused: " << ec.message() << "\n";
      return 1;
    }
    std::cout << "bound\n" << std::flush;
    if (mode == "hold") std::this_thread::sleep_for(std::chrono::seconds(std::stoi(argv[3])));
    return 0;
  }
  std::cerr << "usage: kivano-port-probe signin SECONDS | hold PORT SECONDS | bind PORT\n";
  return 2;
}
