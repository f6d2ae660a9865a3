// SPDX-License-Identifier: Apache-2.0
#pragma once
// A query's result set: every value as the server's text, or NULL.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.hpp"

namespace pg {

// Column name -> position; with equal names the right-most position wins.
struct IndexHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using Index = std::unordered_map<std::string, size_t, IndexHash, std::equal_to<>>;

using Value = std::optional<std::string>;  // nullopt is SQL NULL

class Row {
 public:
  Row() = default;
  Row(std::shared_ptr<const Index> idx, std::vector<Value> vals) : idx_(std::move(idx)), vals_(std::move(vals)) {}

  // The value's text; "" for a NULL or an unknown column.
  std::string str(std::string_view col) const;
  // str without a copy, valid while the row lives.
  std::string_view view(std::string_view col) const;
  // Base-10 integer, else a decimal number truncated toward zero, else 0.
  int64_t integer(std::string_view col) const;
  // integer's reading, but nullopt for text that is no number at all.
  std::optional<int64_t> number(std::string_view col) const;
  // True exactly for "t", "true" and "on".
  bool boolean(std::string_view col) const;
  // True when the column exists in this row and is not NULL.
  bool has(std::string_view col) const;

  const std::vector<Value>& values() const { return vals_; }

 private:
  const Value* find(std::string_view col) const;

  std::shared_ptr<const Index> idx_;
  std::vector<Value> vals_;
};

struct Result {
  std::vector<std::string> cols;
  std::vector<Row> rows;
  std::shared_ptr<const Index> index;  // null when no RowDescription arrived
};

// The memory a result set holds, as counted against a budget: the texts,
// the column index (a second copy of every name), and each value's, row's
// and column's own footprint, row lists and value lists by their capacity.
size_t resultBytes(const Result& r);
// What appending a row of vals adds to resultBytes(r), a growth of the row
// list included.
size_t rowBytes(const Result& r, const std::vector<Value>& vals);
// Appends a row of vals, growing the row list as rowBytes counted it.
void appendRow(Result& r, std::vector<Value> vals);

// Builds the name index of a column list (later equal names win).
std::shared_ptr<const Index> makeIndex(const std::vector<std::string>& cols);

}  // namespace pg
