// SPDX-License-Identifier: Apache-2.0
#pragma once
// Reading a snapshot file into the compact document, in one pass over the
// JSON without building a tree of it.
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "inspect/document.hpp"

namespace inspect {

// The document in json. Errors say where and what: "cut off: …",
// "invalid JSON: …", "not a snapshot: …", or a member's path and the type
// it should have had ("meta.version_num: expected an integer, found string").
base::Expected<Document> parseSnapshot(std::string_view json);

}  // namespace inspect
