// SPDX-License-Identifier: Apache-2.0
#pragma once
// Lexical path handling with "/" as the separator; the file system is not
// consulted.
#include <string>
#include <string_view>

namespace base {

// The shortest equivalent path: repeated separators and "." elements vanish,
// "name/.." pairs cancel, ".." at the root stays at the root; "" becomes ".".
std::string cleanPath(std::string_view p);

// dir and name joined by "/" and cleaned; an empty dir gives name alone,
// so joinPath(".", "x") is "x".
std::string joinPath(std::string_view dir, std::string_view name);

}  // namespace base
