// SPDX-License-Identifier: Apache-2.0
#pragma once
// The snapshot's exact JSON form.
#include <string>

#include "snapshot/snapshot.hpp"

namespace snapshot {

// The document's bytes, written in one pass into one buffer.
std::string marshalJson(const Snapshot& s);

}  // namespace snapshot
