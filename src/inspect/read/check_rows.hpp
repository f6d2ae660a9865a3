// SPDX-License-Identifier: Apache-2.0
#pragma once
// A check's result read through the catalogue's column names: a name that
// is not a column of that check does not compile.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/number.hpp"
#include "checks/catalogue.hpp"
#include "inspect/read/document.hpp"
#include "inspect/text/numbers.hpp"

namespace inspect {

template <checks::Id I>
class CheckRows {
 public:
  explicit CheckRows(const Table& t) : t_(t) {}

  size_t size() const { return t_.rowCount(); }
  // "" for NULL, and for a column the file does not have.
  std::string_view text(size_t row, checks::Column<I> col) const { return t_.text(row, col.name); }
  std::optional<int64_t> integer(size_t row, checks::Column<I> col) const { return base::parseInt64(text(row, col)); }
  // The server's text of a boolean.
  bool isTrue(size_t row, checks::Column<I> col) const {
    std::string_view v = text(row, col);
    return v == "t" || v == "true" || v == "on";
  }

 private:
  const Table& t_;
};

// The rows of check I in results; nullopt when it has no result there.
template <checks::Id I>
std::optional<CheckRows<I>> rowsOf(const CheckResults& results) {
  const CheckResult* c = findCheck(results, I);
  if (!c || !c->table) return std::nullopt;
  return CheckRows<I>(*c->table);
}

}  // namespace inspect
