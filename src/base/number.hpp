// SPDX-License-Identifier: Apache-2.0
#pragma once
// Reading numbers from text that must be a number and nothing else.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// A base-10 signed 64-bit integer: an optional "+" or "-", then digits only
// (no white space, no second sign). Nothing for any other text or a value
// beyond the range.
std::optional<int64_t> parseInt64(std::string_view text);

// A limit in bytes as messages name it: "1 GiB", "64 MiB", "16 KiB" for a
// whole number of one, else "1000 bytes".
std::string binarySize(size_t n);

}  // namespace base
