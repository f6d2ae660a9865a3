// SPDX-License-Identifier: Apache-2.0
#pragma once
// Reading a snapshot file as written (.json) or compressed with gzip
// (.json.gz, told by its first byte whatever its name). A file of up to a
// megabyte whose text is no larger is read whole, by the faster reader
// (inspect/whole_reader.hpp) where it takes it; any other goes as a
// stream: read and inflated a piece at a time into the reader, so that
// neither its bytes nor their inflated text are ever held whole. The
// reader's budget (inspect/reader.hpp) holds for the inflated text, and a
// file gives the same document or error either way.
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "inspect/read/document.hpp"
#include "inspect/read/reader.hpp"

namespace inspect {

// Errors name the file: "open x.json: no such file or directory",
// "x.json.gz: cut off: the gzip stream ends early", "x.json: cut off: …".
base::Expected<Document> readSnapshotFile(const std::string& path);

// The same, of a file's bytes already in memory, named name in errors.
base::Expected<Document> readSnapshotBytes(std::string_view bytes, const std::string& name, const ReadBudget& budget = {});

}  // namespace inspect
