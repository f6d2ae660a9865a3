// SPDX-License-Identifier: Apache-2.0
#include "pg/result.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/number.hpp"

namespace pg {
std::shared_ptr<const Index> makeIndex(const std::vector<std::string>& cols) {
  auto idx = std::make_shared<Index>();
  for (size_t i = 0; i < cols.size(); i++) (*idx)[cols[i]] = i;
  return idx;
}

namespace {

// A row's values and their texts; the row itself is counted in its list.
size_t valueBytes(const std::vector<Value>& vals) {
  size_t n = vals.capacity() * sizeof(Value);
  for (const Value& v : vals) n += v ? v->size() : 0;
  return n;
}

// Each entry holds its name, its position and two pointers (the next entry
// and the cached hash), and each bucket one pointer.
size_t indexBytes(const Index& idx) {
  size_t n = sizeof(Index) + idx.bucket_count() * sizeof(void*);
  for (const auto& [name, pos] : idx) n += sizeof(Index::value_type) + 2 * sizeof(void*) + name.size();
  return n;
}

// The row list's capacity once a row more is appended: doubled when full.
size_t rowCapacityAfterAppend(const Result& r) {
  if (r.rows.size() < r.rows.capacity()) return r.rows.capacity();
  return std::max<size_t>(2 * r.rows.capacity(), 1);
}

}  // namespace

size_t resultBytes(const Result& r) {
  size_t n = sizeof(Result) + r.cols.capacity() * sizeof(std::string) + r.rows.capacity() * sizeof(Row);
  for (const std::string& c : r.cols) n += c.size();
  if (r.index) n += indexBytes(*r.index);
  for (const Row& row : r.rows) n += valueBytes(row.values());
  return n;
}

size_t rowBytes(const Result& r, const std::vector<Value>& vals) {
  return (rowCapacityAfterAppend(r) - r.rows.capacity()) * sizeof(Row) + valueBytes(vals);
}

void appendRow(Result& r, std::vector<Value> vals) {
  r.rows.reserve(rowCapacityAfterAppend(r));
  r.rows.emplace_back(r.index, std::move(vals));
}

// Null for an unknown column or one beyond the row's values.
const Value* Row::find(std::string_view col) const {
  if (!idx_) return nullptr;
  auto it = idx_->find(col);
  if (it == idx_->end() || it->second >= vals_.size()) return nullptr;
  return &vals_[it->second];
}

bool Row::has(std::string_view col) const {
  const Value* v = find(col);
  return v && v->has_value();
}

std::string Row::str(std::string_view col) const { return std::string(view(col)); }

std::string_view Row::view(std::string_view col) const {
  const Value* v = find(col);
  return v && *v ? std::string_view(**v) : std::string_view();
}

namespace {

// A decimal floating-point number with an optional sign and nothing around
// it. from_chars reads a "-" but never a "+", so a "+" that no second sign
// follows is dropped first.
std::optional<double> parseDouble(std::string_view s) {
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    if (s.starts_with('+') || s.starts_with('-')) return std::nullopt;
  }
  double d = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return d;
}

}  // namespace

// Numbers outside the signed 64-bit range, infinities and NaN read as 0: they
// are numbers, but none a counter can hold.
std::optional<int64_t> Row::number(std::string_view col) const {
  const std::string text = str(col);
  if (auto i = base::parseInt64(text)) return *i;
  auto d = parseDouble(text);
  if (!d) return std::nullopt;
  if (!std::isfinite(*d) || *d < -9223372036854775808.0 || *d >= 9223372036854775808.0) return 0;
  return static_cast<int64_t>(*d);
}

int64_t Row::integer(std::string_view col) const { return number(col).value_or(0); }

bool Row::boolean(std::string_view col) const {
  std::string s = str(col);
  return s == "t" || s == "true" || s == "on";
}

}  // namespace pg
