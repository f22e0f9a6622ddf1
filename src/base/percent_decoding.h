// Percent-decoding, in the two forms the program reads: a request path, where "%XX" is a byte
// and "+" stays a "+", and a query component (the sign-in callback), where "+" is also a blank.
// Both give none when a "%" is not followed by two hexadecimal digits: what that means is the
// caller's to say (the wizard refuses the request; the sign-in reads the text undecoded).
// Pure code.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivano {

// "%XX" escapes decoded; "+" kept.
std::optional<std::string> decodePercentEscapes(std::string_view text);

// URL query-component decoding: "%XX" escapes decoded and "+" a blank.
std::optional<std::string> decodeQueryComponent(std::string_view text);

}  // namespace kivano
