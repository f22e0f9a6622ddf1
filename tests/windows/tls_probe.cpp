// Windows-only check program for the Wine checks: opens one TLS connection the way the
// certificate service client does (useSystemVerification for the host, the chain judged between
// two rounds of the handshake) and prints "verified" or the handshake error. The connection goes to
// ADDRESS when given, else to HOST, so that a name the certificate does not hold can be tried.
// Usage: kivano-tls-probe HOST PORT [ADDRESS]
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <iostream>
#include <string>

#include "platform/tls_trust.h"

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: kivano-tls-probe HOST PORT [ADDRESS]\n";
    return 2;
  }
  const std::string host = argv[1];
  asio::io_context io;
  ssl::context context(ssl::context::tls_client);
  kivano::useSystemVerification(context, host);

  ssl::stream<tcp::socket> stream(io, context);
  SSL_set_tlsext_host_name(stream.native_handle(), host.c_str());
  boost::system::error_code ec;
  tcp::resolver resolver(io);
  asio::connect(stream.next_layer(), resolver.resolve(argc == 4 ? argv[3] : host, argv[2], ec), ec);
  if (!ec) stream.handshake(ssl::stream_base::client, ec);
  // The chain is judged between two rounds of the handshake, as the program does on its pool.
  while (ec && kivano::awaitsChainVerdict(stream.native_handle())) {
    kivano::judgeChainNow(stream.native_handle());
    stream.handshake(ssl::stream_base::client, ec);
  }
  if (ec) {
    std::cout << "error: " << ec.message() << "\n";
    return 1;
  }
  std::cout << "verified\n";
  return 0;
}
