// SPDX-License-Identifier: Apache-2.0
#pragma once
// ASCII letter case, for the protocol words, units and keys that compare
// without regard to it.
#include <string>
#include <string_view>

namespace base {

// s with A-Z turned into a-z; every other byte as it is.
std::string asciiLower(std::string_view s);

// a and b are equal when A-Z and a-z count as the same.
bool equalFoldAscii(std::string_view a, std::string_view b);

// s begins with prefix, A-Z and a-z counting as the same.
bool startsWithFoldAscii(std::string_view s, std::string_view prefix);

}  // namespace base
