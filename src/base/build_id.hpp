// SPDX-License-Identifier: Apache-2.0
#pragma once
// The running program's build ID: the linker's digest of the program
// (--build-id), different for every build that differs.
#include <optional>
#include <string>

namespace base {

// The ID's bytes; none when the program was linked without one.
std::optional<std::string> buildId();

}  // namespace base
