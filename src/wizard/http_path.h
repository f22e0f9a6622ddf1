// Request paths of the wizard server: percent-decoding and the clean form that the router
// redirects to. Pure text work.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivano {

// Decodes %XX escapes of a request path (the query already removed). None when an escape is
// malformed.
std::optional<std::string> decodePath(std::string_view path);

// The clean form of a decoded path: rooted, without "." and ".." segments or doubled slashes,
// keeping a trailing slash. Equal to the input when the input is already clean.
std::string cleanPath(std::string_view path);

}  // namespace kivano
