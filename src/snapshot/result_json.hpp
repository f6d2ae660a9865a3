// SPDX-License-Identifier: Apache-2.0
#pragma once
// The result form of the snapshot, {"cols": [...], "rows": [[...]]}.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/json_writer.hpp"
#include "pg/result.hpp"

namespace snapshot {

// Writes r at the writer's current position, or alone as its own document.
void writeResult(base::JsonWriter& w, const pg::Result& r);
std::string resultJson(const pg::Result& r);
// The bytes writeResult takes for r when it starts at the given nesting
// depth and no value needs escaping; escapes only add to it. Sizes buffers.
size_t resultJsonSize(const pg::Result& r, size_t depth);
// Replaces r's contents from a result object; r is unchanged on error.
base::Expected<void> readResult(pg::Result& r, std::string_view json);

}  // namespace snapshot
