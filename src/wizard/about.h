// How a second start knows that what holds the wizard's port is this program: our server answers
// GET /api/about with the product's name, which no other program on that port would. Nothing in
// it is secret, so it needs no token.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <string>
#include <string_view>

namespace kivano {

inline constexpr std::string_view kAboutPath = "/api/about";
inline constexpr std::string_view kProductName = "Kivano TV Kurulum";

// The answer's JSON body: {"name":"Kivano TV Kurulum"}.
std::string aboutBody();

// True when the server at `endpoint` (one of our loopback ports) answers kAboutPath with 200 and
// a JSON object whose "name" is kProductName, all within `timeout`. A refused or silent
// connection, another status or another body is someone else.
boost::asio::awaitable<bool> answersAsOurWizard(boost::asio::ip::tcp::endpoint endpoint,
                                                std::chrono::steady_clock::duration timeout);

}  // namespace kivano
