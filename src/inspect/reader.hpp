// SPDX-License-Identifier: Apache-2.0
#pragma once
// Reading a snapshot file into the compact document, in one pass over the
// JSON without building a tree of it.
#include <string>
#include <string_view>

#include "base/byte_source.hpp"
#include "base/error.hpp"
#include "inspect/document.hpp"

namespace inspect {

// The document in json. Errors say where and what: "cut off: …",
// "invalid JSON: …", "not a snapshot: …", or a member's path and the type
// it should have had ("meta.version_num: expected an integer, found string").
base::Expected<Document> parseSnapshot(std::string_view json);
// The same, from text that arrives in pieces and is never held whole. An
// error of the source itself is the caller's to look at.
base::Expected<Document> parseSnapshot(base::ByteSource& text);

}  // namespace inspect
