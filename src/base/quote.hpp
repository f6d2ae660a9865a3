#pragma once
// Quoting for messages (%q): a text in double quotes with backslash escapes,
// or a single byte as a single-quoted character literal.
#include <string>
#include <string_view>

namespace base {

// "…": \" \\ \a \b \f \n \r \t \v; other control bytes and invalid UTF-8
// bytes as \xNN; other non-printable characters as \uNNNN or \UNNNNNNNN;
// printable characters, non-ASCII included, as they are.
std::string quote(std::string_view s);

// The byte b taken as the character U+00bb, as a literal: 'T', '\'', '\n',
// '\x00', '\u0085', 'é'.
std::string quoteByte(unsigned char b);

}  // namespace base
