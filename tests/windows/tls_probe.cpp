// Windows-only check program for the Wine checks: opens one TLS connection the way the
// certificate service client does (trust from useSystemTrustStore, peer verification, host name
// check) and prints "verified" or the handshake error. Usage: kivano-tls-probe HOST PORT
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <iostream>

#include "platform/tls_trust.h"

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: kivano-tls-probe HOST PORT\n";
    return 2;
  }
  asio::io_context io;
  ssl::context context(ssl::context::tls_client);
  kivano::useSystemTrustStore(context);
  context.set_verify_mode(ssl::verify_peer);

  ssl::stream<tcp::socket> stream(io, context);
  stream.set_verify_callback(ssl::host_name_verification(argv[1]));
  boost::system::error_code ec;
  tcp::resolver resolver(io);
  asio::connect(stream.next_layer(), resolver.resolve(argv[1], argv[2], ec), ec);
  if (!ec) stream.handshake(ssl::stream_base::client, ec);
  if (ec) {
    std::cout << "error: " << ec.message() << "\n";
    return 1;
  }
  std::cout << "verified\n";
  return 0;
}
