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

// Text from outside (a server, the analysis service) made safe to print on a
// terminal: every character quote() escapes is escaped the same way, except
// that double quotes and backslashes stay as they are and nothing is added
// around it. No control sequence can reach the terminal through it.
std::string terminalSafe(std::string_view s);

}  // namespace base
