#pragma once
#include <string>

namespace base {

// A byte as a single-quoted character literal of the code point with the
// byte's value: 'T', '\'', '\\', '\n', '\x00', '\x7f', '\u0085', 'é'.
std::string quoteByte(unsigned char b);

}  // namespace base
