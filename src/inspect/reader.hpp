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
base::Expected<Snapshot> parseSnapshot(std::string_view json);

// The file's bytes; errors read like the platform's ("open x.json: no such
// file or directory"). Unlike base::readFile it sizes the buffer from the
// file first, so a large snapshot never takes twice its size while growing.
base::Expected<std::string> readFile(const std::string& path);

}  // namespace inspect
