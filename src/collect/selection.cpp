#include "collect/selection.hpp"

#include "base/utf8.hpp"

namespace collect {

std::set<std::string> selection(std::string_view databases) {
  std::set<std::string> set;
  if (databases.empty() || databases == "all") return set;
  for (;;) {
    size_t comma = databases.find(',');
    set.emplace(base::trimSpace(databases.substr(0, comma)));
    if (comma == std::string_view::npos) return set;
    databases.remove_prefix(comma + 1);
  }
}

}  // namespace collect
