// SPDX-License-Identifier: Apache-2.0
#pragma once
// gzip compression in memory.
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace base {

// One gzip stream of the bytes at the default level, with an empty header
// (no file name, no comment, modification time 0).
Expected<std::string> gzip(std::string_view bytes);

}  // namespace base
