// Request paths of the wizard server: the clean form that the router redirects to, and the
// redirect's Location. Pure text work. (A path is decoded by decodePercentEscapes,
// base/percent_decoding.h: "+" stays a "+" in a path.)
#pragma once

#include <string>
#include <string_view>

namespace kivano {

// The clean form of a decoded path: rooted, without "." and ".." segments or doubled slashes,
// keeping a trailing slash. Equal to the input when the input is already clean.
std::string cleanPath(std::string_view path);

// The Location of the redirect to the clean path: always on this origin (one "/" first, never
// "//" or "/\"), with control bytes, blanks, "\", "?", "#", "%", non-ASCII and other bytes that
// are not plain path characters percent-encoded; the request's query ("?" included) is carried
// along with the bytes a query may not hold percent-encoded. Never holds CR or LF.
std::string redirectLocation(std::string_view cleanPath, std::string_view rawQuery);

}  // namespace kivano
