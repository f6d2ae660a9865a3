// SPDX-License-Identifier: Apache-2.0
#pragma once
// Standard Base64 (the alphabet with plus and slash, equals-sign fill).
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace base {

std::string base64Encode(std::span<const unsigned char> bytes);
std::string base64Encode(std::string_view bytes);

// Strict: only alphabet characters, a length that is a multiple of four and at
// most two equals signs at the very end. No white space is skipped.
Expected<std::string> base64Decode(std::string_view text);

}  // namespace base
