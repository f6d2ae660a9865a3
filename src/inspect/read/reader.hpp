// SPDX-License-Identifier: Apache-2.0
#pragma once
// read/: snapshot files (plain, gzip), their reader within its budget, the document, a fleet's files.
//
// Reading a snapshot file into the compact document, in one pass over the
// JSON without building a tree of it.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/byte_source.hpp"
#include "base/error.hpp"
#include "inspect/read/document.hpp"

namespace inspect {

// What the reader takes on, so that a hostile file (a small gzip file that
// inflates to gigabytes among them) costs a bounded amount of memory. Each
// lies well above what the collector can write: it keeps at most 512 MiB of
// results in a run, 64 MiB in one check, and visits 10,000 databases. A file
// past one is refused with a message that names it ("a string or token
// longer than 8 MiB, more than a snapshot holds"). Tests and fuzzing make
// them small.
struct ReadBudget {
  // The JSON text, plain or inflated.
  size_t jsonBytes = size_t{1} << 30;
  // One string, number or run of structure without either: what the JSON
  // parser holds at once. Blanks between tokens are no token: a run of them
  // past kKeptBlanks is dropped unread.
  size_t token = size_t{8} << 20;
  // A member name the reader keeps (of the document's own objects, not of
  // values it skips): check names and the format's keys are short.
  size_t key = 1024;
  // Result values: of the whole document, and of one result.
  size_t cells = size_t{1} << 24;
  size_t tableCells = size_t{1} << 21;
  // Check results, of the cluster and every database together.
  size_t checks = size_t{1} << 18;
  size_t databases = size_t{1} << 19;
  // Column names of the distinct column lists, together.
  size_t columnNames = size_t{1} << 16;
};
inline constexpr size_t kKeptBlanks = 256;
// No query returns more columns.
inline constexpr size_t kMaxColumns = 1664;

// The document in json. Errors say where and what: "cut off: …",
// "invalid JSON: …", "not a snapshot: …", or a member's path and the type
// it should have had ("meta.version_num: expected an integer, found string").
base::Expected<Document> parseSnapshot(std::string_view json, const ReadBudget& budget = {});
// The same, from text that arrives in pieces and is never held whole. An
// error of the source itself is the caller's to look at.
base::Expected<Document> parseSnapshot(base::ByteSource& text, const ReadBudget& budget = {});

}  // namespace inspect
