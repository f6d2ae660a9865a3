#pragma once
// Which databases a run visits, from the text of the -databases option.
#include <set>
#include <string>
#include <string_view>

namespace collect {

// "" and exactly "all" give the empty set, which selects every database.
// Anything else is split at every comma and each piece trimmed of Unicode
// white space, so "," selects one database named "" (that is, none).
std::set<std::string> selection(std::string_view databases);

}  // namespace collect
