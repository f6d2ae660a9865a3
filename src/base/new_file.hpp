// SPDX-License-Identifier: Apache-2.0
#pragma once
// Writing a file that must not take the place of another one.
#include <functional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace base {

// Writes bytes as writeFileAtomic does, but never over an existing file: the
// file takes the first free name of pathFor(1), pathFor(2), …, which must all
// lie in one directory. Returns the path written.
Expected<std::string> writeNewFile(const std::function<std::string(int n)>& pathFor, std::string_view bytes);

}  // namespace base
