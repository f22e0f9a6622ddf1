// The wizard server's plain-text answers that a person can meet in the browser (a mistyped
// address, a name for this computer other than 127.0.0.1, a damaged download): each says what
// happened and, where the page is still there, where it is.
#pragma once

#include <string>
#include <string_view>

namespace kivano {

enum class ServerRefusal {
  forbidden,   // 403: a request the server does not take
  notFound,    // 404: no page at this address
  badRequest,  // 400: an address that cannot be read
};

// The refusal's text, naming the wizard's address on `port`.
std::string serverRefusalText(ServerRefusal refusal, unsigned short port);

// The wizard page itself is missing from the program.
inline constexpr std::string_view kMissingPageText =
    "Kurulum sayfası bulunamadı. Kivano TV Kurulum'u yeniden indirip tekrar deneyin.";

}  // namespace kivano
