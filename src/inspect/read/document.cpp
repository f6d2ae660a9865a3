// SPDX-License-Identifier: Apache-2.0
#include "inspect/read/document.hpp"

#include <algorithm>

namespace inspect {

const Columns& Table::columns() const {
  // A table whose list was never set reads as having no columns, so cell() returns nullopt for
  // every position.
  static const Columns kNone;
  return columns_ ? *columns_ : kNone;
}

std::optional<std::string_view> Table::cell(size_t row, size_t col) const {
  const Columns& names = columns();
  // Cells lie row by row: with 3 columns, row 2, column 1 is cell 7.
  size_t i = row * names.size() + col;
  // Without the column test, column 3 of that table would read the next row's first cell.
  if (col >= names.size() || i >= cells_.size() || cells_[i].length == kNull) return std::nullopt;
  return std::string_view(texts_).substr(cells_[i].offset, cells_[i].length);
}

std::optional<size_t> Table::column(std::string_view name) const {
  const Columns& names = columns();
  for (size_t i = names.size(); i-- > 0;) {
    if (names[i] == name) return i;
  }
  return std::nullopt;
}

std::string_view Table::text(size_t row, std::string_view col) const {
  auto c = column(col);
  return c ? text(row, *c) : std::string_view();
}

bool Table::addCell(std::optional<std::string_view> value) {
  if (!value) {
    cells_.push_back({0, kNull});
    return true;
  }
  // Keeping the sum below kNull lets offset and length fit 32 bits, and no real length can equal
  // the NULL mark.
  if (texts_.size() + value->size() >= kNull) return false;
  cells_.push_back({static_cast<uint32_t>(texts_.size()), static_cast<uint32_t>(value->size())});
  texts_.append(*value);
  return true;
}

void Table::finish() {
  // Shrinking may move the texts, so views that cell() gave earlier must not be used afterwards.
  texts_.shrink_to_fit();
  cells_.shrink_to_fit();
}

const CheckResult* findCheck(const CheckResults& results, checks::Id check) {
  // A result with no catalogue id never equals check, so unknown names are passed over.
  auto it = std::find_if(results.begin(), results.end(), [&](const CheckResult& c) { return c.check == check; });
  return it == results.end() ? nullptr : &*it;
}

}  // namespace inspect
