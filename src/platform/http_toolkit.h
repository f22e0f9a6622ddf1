// What both of our loopback HTTP servers (the wizard's and the sign-in listener) and the server
// under them (loopback_server) do alike: read as much of a request body as a handler wants and no
// more, refuse in the same form, and send every answer with the same security headers, so that no
// other site can frame one of our pages or make the browser read an answer as another type than
// the one we gave.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/system/error_code.hpp>
#include <cstddef>
#include <string>
#include <string_view>

namespace kivano {

using HttpAnswer = boost::beast::http::response<boost::beast::http::string_body>;
// A request whose header has been read and whose body is read only as far as a handler wants it.
using HttpRequestParser = boost::beast::http::request_parser<boost::beast::http::buffer_body>;

// The Content-Security-Policy of an answer that loads nothing: no script, style, picture or
// connection, and no page may frame it.
inline constexpr std::string_view kNothingLoadsPolicy =
    "default-src 'none'; frame-ancestors 'none'";

// Reads at most `limit` bytes of the request body; what lies beyond is never read. A read error
// (the client went away, the deadline) only shortens the body.
boost::asio::awaitable<std::string> readBodyUpTo(boost::beast::tcp_stream& stream,
                                                 boost::beast::flat_buffer& buffer,
                                                 HttpRequestParser& parser, std::size_t limit);

// A plain-text answer, the form of every refusal of both servers (each in its own words): the
// status, "text/plain; charset=utf-8", and the message with a line feed.
HttpAnswer plainTextAnswer(boost::beast::http::status status, std::string_view message);

// The headers every answer of ours carries: X-Frame-Options DENY, X-Content-Type-Options nosniff,
// and kNothingLoadsPolicy unless the answer set a Content-Security-Policy of its own.
void setSecurityHeaders(boost::beast::http::fields& header);

// Sends an answer with the request's HTTP version, the security headers and its length; to a
// HEAD request only its header. `keepAlive` says whether the connection serves another request.
boost::asio::awaitable<boost::system::error_code> sendAnswer(boost::beast::tcp_stream& stream,
                                                             HttpAnswer& answer, unsigned version,
                                                             bool keepAlive, bool headOnly);

}  // namespace kivano
