// SPDX-License-Identifier: Apache-2.0
#pragma once
// Every distinct list of column names of a document, held once: a snapshot
// of thousands of databases holds the same few lists thousands of times.
#include <memory>
#include <set>

#include "inspect/read/document.hpp"

namespace inspect {

class ColumnLists {
 public:
  // The list equal to columns, kept from before or now; null when a new
  // list would take the names of all the lists past maxNames.
  std::shared_ptr<const Columns> intern(Columns&& columns, size_t maxNames) {
    auto it = lists_.find(columns);
    if (it != lists_.end()) return *it;
    if ((names_ += columns.size()) > maxNames) return nullptr;
    return *lists_.insert(std::make_shared<const Columns>(std::move(columns))).first;
  }

 private:
  struct ByNames {
    using is_transparent = void;
    bool operator()(const std::shared_ptr<const Columns>& a, const std::shared_ptr<const Columns>& b) const { return *a < *b; }
    bool operator()(const std::shared_ptr<const Columns>& a, const Columns& b) const { return *a < b; }
    bool operator()(const Columns& a, const std::shared_ptr<const Columns>& b) const { return a < *b; }
  };
  std::set<std::shared_ptr<const Columns>, ByNames> lists_;
  size_t names_ = 0;
};

}  // namespace inspect
