// SPDX-License-Identifier: Apache-2.0
#pragma once
// A small snapshot's text read whole, by a parser several times faster
// than the streaming one (simdjson): a fleet reads thousands of files of a
// few hundred kilobytes. It takes only what the streaming reader would
// take as it stands: whatever that one would refuse, or might read
// another way (a member given twice, a value of an unexpected type, a
// budget passed), it leaves to it, which then gives the document or the
// error. So the two never differ in what a file gives.
#include <optional>
#include <string>

#include "inspect/read/document.hpp"
#include "inspect/read/reader.hpp"

namespace inspect {

// The most text read this way: the parser's own memory is several times
// the text, and a larger file goes through the streaming reader.
inline constexpr size_t kWholeTextBytes = size_t{1} << 20;

// json's document, or none to leave it to parseSnapshot. json may gain
// spare capacity (the parser reads a little past the end of its text).
std::optional<Document> parseWholeSnapshot(std::string& json, const ReadBudget& budget = {});

}  // namespace inspect
