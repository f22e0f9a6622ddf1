// The body reader both loopback servers use: a request sent over a loopback connection, its
// header read as the servers read it, then its body through readBodyUpTo.
#include "platform/http_toolkit.h"

#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <string>

namespace kivano {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

// What the server's handler got when a client sent `request` (and then closed its side).
std::string bodyReadFrom(const std::string& request, std::size_t limit) {
  asio::io_context io;
  // Port 0 lets the system pick a free port; the client learns it from local_endpoint().
  tcp::acceptor acceptor(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
  std::string body;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        boost::beast::tcp_stream stream(co_await acceptor.async_accept(asio::use_awaitable));
        boost::beast::flat_buffer buffer;
        HttpRequestParser parser;
        // With the parser's own limit lifted, the cut is left to readBodyUpTo and its `limit`.
        parser.body_limit(boost::none);
        // Reading the header may already pull body bytes into the buffer, so the same buffer and
        // parser must go on to readBodyUpTo, or the start of the body would be lost.
        co_await http::async_read_header(stream, buffer, parser, asio::use_awaitable);
        body = co_await readBodyUpTo(stream, buffer, parser, limit);
      },
      asio::detached);
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        tcp::socket client(io);
        co_await client.async_connect(acceptor.local_endpoint(), asio::use_awaitable);
        co_await asio::async_write(client, asio::buffer(request), asio::use_awaitable);
        // Ends only the sending side: a body shorter than its Content-Length then meets the end of
        // the stream instead of waiting for more.
        client.shutdown(tcp::socket::shutdown_send);
        // Held open until the server has read what it wanted.
        char ignored[1];
        boost::system::error_code ec;
        // Returns once the server's coroutine ends and its stream closes; the error this brings
        // goes into ec rather than being thrown.
        co_await client.async_read_some(asio::buffer(ignored),
                                        asio::redirect_error(asio::use_awaitable, ec));
      },
      asio::detached);
  // Returns as soon as both coroutines are done; the 30 seconds only bound a hang.
  io.run_for(std::chrono::seconds(30));
  return body;
}

// Repeats a to z, so a shorter pattern is the start of a longer one and can serve as the expected
// cut. A lost or doubled piece shows too unless its size is a multiple of 26: 8192 bytes shift the
// letters by two.
std::string pattern(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

std::string withLength(const std::string& body) {
  return "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// Chunk sizes are written in hexadecimal: 10000 bytes in chunks of 3000 become three of bb8 and a
// last one of 3e8, which substr shortens by itself. The chunk of size 0 ends the body.
std::string chunked(const std::string& body, std::size_t chunk) {
  std::string request = "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (std::size_t at = 0; at < body.size(); at += chunk) {
    const std::string piece = body.substr(at, chunk);
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    request += size + piece + "\r\n";
  }
  return request + "0\r\n\r\n";
}

TEST(ReadBodyUpTo, GivesTheBodyUpToTheLimit) {
  struct Case {
    const char* name;
    std::string request;
    std::size_t limit;
    std::string expected;
  } cases[] = {
      {"empty", withLength(""), 4096, ""},
      {"short", withLength("{\"ip\":\"a\"}"), 4096, "{\"ip\":\"a\"}"},
      {"cut below the step", withLength(pattern(5000)), 4096, pattern(4096)},
      {"exactly one step", withLength(pattern(8192)), 8192, pattern(8192)},
      {"several steps", withLength(pattern(20000)), 65536, pattern(20000)},
      {"cut after several steps", withLength(pattern(70000)), 65536, pattern(65536)},
      {"chunked, cut", chunked(pattern(10000), 3000), 9000, pattern(9000)},
      {"chunked, whole", chunked(pattern(10000), 777), 65536, pattern(10000)},
      {"client ends early",
       "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n" + pattern(40), 4096,
       pattern(40)},
      {"nothing wanted", withLength("abc"), 0, ""},
  };
  for (const auto& c : cases) {
    const std::string body = bodyReadFrom(c.request, c.limit);
    // Compared before the text, so that a wrong cut shows as two numbers ahead of thousands of
    // letters.
    EXPECT_EQ(body.size(), c.expected.size()) << c.name;
    EXPECT_EQ(body, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace kivano
