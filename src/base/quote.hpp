#pragma once
// Quoting of a text for messages (%q): double quotes with backslash escapes.
// (A single byte is quoted by quoteByte in quote_byte.hpp.)
#include <string>
#include <string_view>

namespace base {

// "…": \" \\ \a \b \f \n \r \t \v; other control bytes and invalid UTF-8
// bytes as \xNN; other non-printable characters as \uNNNN or \UNNNNNNNN;
// printable characters, non-ASCII included, as they are.
std::string quote(std::string_view s);

}  // namespace base
