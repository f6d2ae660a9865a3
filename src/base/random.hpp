// SPDX-License-Identifier: Apache-2.0
#pragma once
// Random bytes straight from the kernel: no generator to set up first, which
// for a run that needs no other randomness is most of the cost.
#include <span>

#include "base/error.hpp"

namespace base {

// Fills out from getrandom(2), waiting until the kernel's pool is ready.
Expected<void> randomBytes(std::span<unsigned char> out);

}  // namespace base
