// SPDX-License-Identifier: Apache-2.0
#pragma once
// Quoting for messages (%q): a text in double quotes, or a single byte as a
// character literal, with backslash escapes; and outside text made safe for
// a terminal.
#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// "…": \" \\ \a \b \f \n \r \t \v; other control bytes and invalid UTF-8
// bytes as \xNN; other non-printable characters as \uNNNN or \UNNNNNNNN;
// printable characters, non-ASCII included, as they are.
std::string quote(std::string_view s);

// The first max bytes of s (never part of a character), followed by "…"
// when s goes on: a text from a file in a message, where it may be huge.
std::string shortened(std::string_view s, size_t max = 64);
// quote of shortened(s).
std::string quoteShort(std::string_view s);

// A byte as a single-quoted character literal of the code point with the
// byte's value: 'T', '\'', '\\', '\n', '\x00', '\x7f', '\u0085', 'é'.
std::string quoteByte(unsigned char b);

// Text from outside (a server, the analysis service) made safe to print on a
// terminal: every character quote() escapes is escaped the same way, except
// that double quotes and backslashes stay as they are and nothing is added
// around it. No control sequence can reach the terminal through it.
std::string terminalSafe(std::string_view s);

}  // namespace base
