// What an exception that reached a boundary (a command, the server's session, the wizard's main
// task) says, for the log and for the user: its own text for a standard exception, a generic
// Turkish sentence for anything else. Pure code.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace kivano {

// The text shown for an exception that is not a std::exception.
inline constexpr std::string_view kUnknownExceptionText = "Tanınmayan bir hata oluştu.";

// The exception's what() text, or kUnknownExceptionText for any other thrown type.
std::string describeException(std::exception_ptr failure);

}  // namespace kivano
