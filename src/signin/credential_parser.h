// Pulls Samsung sign-in credentials out of whatever the browser delivers to the callback
// address: a query string and/or a form body, written as key=value pairs or holding one JSON
// object. Pure text work: no sockets, no logging.
#pragma once

#include <boost/json/object.hpp>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "base/records.h"

namespace kivano {

// Credentials with a non-empty access token and user id (the e-mail may be empty), or none.
std::optional<SamsungAuth> parseAuth(std::string_view text);

// Value of the first "key=" in the text (a plain substring search), up to the first of
// & blank " ' CR LF, trimmed; empty when the key does not occur.
std::string extractParam(std::string_view text, std::string_view key);

// First non-empty text under the keys, in order; null values are skipped, numbers print in
// shortest general form ("1e+06"), booleans as true/false, arrays and objects as JSON text.
std::string jsonString(const boost::json::object& object,
                       std::initializer_list<std::string_view> keys);

// A double in shortest round-trip digits, in exponent form below 1e-4 and from 1e+06 up.
std::string shortestGeneral(double value);

}  // namespace kivano
