// SPDX-License-Identifier: Apache-2.0
#include "pg/result.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>

#include "base/json_writer.hpp"

namespace pg {
namespace {

using nlohmann::json;

// Size of a non-empty container opened on a line indented by depth: the
// brackets, and for each element a line break, its indentation and a comma
// (one fewer comma than elements), plus the closing line.
size_t containerSize(size_t count, size_t elementBytes, size_t depth) {
  if (count == 0) return 2;
  return count * (depth + 3) + elementBytes + depth + 2;
}

size_t valueSize(const Value& v) { return v ? v->size() + 2 : 4; }

base::Error typeError(const std::string& where, const char* expected, const json& got) {
  return base::Error("cannot read " + where + ": expected " + expected + ", found " + got.type_name());
}

// The decoder's message without its bracketed identifier.
std::string parseErrorText(const json::exception& e) {
  std::string_view what = e.what();
  if (auto end = what.find("] "); !what.empty() && what.front() == '[' && end != what.npos) {
    what.remove_prefix(end + 2);
  }
  return std::string(what);
}

}  // namespace

void writeJson(base::JsonWriter& w, const Result& r) {
  w.beginObject();
  w.key("cols");
  w.beginArray();
  for (const auto& c : r.cols) w.string(c);
  w.endArray();
  w.key("rows");
  w.beginArray();
  for (const auto& row : r.rows) {
    w.beginArray();
    for (const auto& v : row.values()) {
      if (v) w.string(*v);
      else w.null();
    }
    w.endArray();
  }
  w.endArray();
  w.endObject();
}

std::string marshalJson(const Result& r) {
  std::string out;
  out.reserve(jsonSizeHint(r, 0));
  base::JsonWriter w(out);
  writeJson(w, r);
  return out;
}

size_t jsonSizeHint(const Result& r, size_t depth) {
  size_t colBytes = 0;
  for (const auto& c : r.cols) colBytes += c.size() + 2;
  size_t rowBytes = 0;
  for (const auto& row : r.rows) {
    size_t valueBytes = 0;
    for (const auto& v : row.values()) valueBytes += valueSize(v);
    rowBytes += containerSize(row.values().size(), valueBytes, depth + 2);
  }
  const size_t memberKeys = 2 * (sizeof "\"cols\": " - 1);
  return containerSize(2, memberKeys + containerSize(r.cols.size(), colBytes, depth + 1) +
                              containerSize(r.rows.size(), rowBytes, depth + 1),
                       depth);
}

base::Expected<void> unmarshalJson(Result& r, std::string_view text) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {
    return base::fail(parseErrorText(e));
  }
  // null decodes like an object without members.
  if (!doc.is_object() && !doc.is_null()) return base::fail(typeError("result", "an object", doc));

  std::vector<std::string> cols;
  if (auto it = doc.find("cols"); it != doc.end() && !it->is_null()) {
    if (!it->is_array()) return base::fail(typeError("\"cols\"", "an array", *it));
    for (size_t i = 0; i < it->size(); ++i) {
      const json& c = (*it)[i];
      if (!c.is_string()) return base::fail(typeError("\"cols\"[" + std::to_string(i) + "]", "a string", c));
      cols.push_back(c.get<std::string>());
    }
  }

  std::vector<std::vector<Value>> rows;
  if (auto it = doc.find("rows"); it != doc.end() && !it->is_null()) {
    if (!it->is_array()) return base::fail(typeError("\"rows\"", "an array", *it));
    for (size_t i = 0; i < it->size(); ++i) {
      const json& row = (*it)[i];
      std::string where = "\"rows\"[" + std::to_string(i) + "]";
      if (!row.is_array() && !row.is_null()) return base::fail(typeError(where, "an array", row));
      auto& vals = rows.emplace_back();
      for (size_t j = 0; j < row.size(); ++j) {  // a null row has no values
        const json& v = row[j];
        if (v.is_null()) vals.emplace_back();
        else if (v.is_string()) vals.emplace_back(v.get<std::string>());
        else return base::fail(typeError(where + "[" + std::to_string(j) + "]", "a string or null", v));
      }
    }
  }

  auto index = makeIndex(cols);
  std::vector<Row> built;
  built.reserve(rows.size());
  for (auto& vals : rows) {
    if (vals.size() < cols.size()) vals.resize(cols.size());
    built.emplace_back(index, std::move(vals));
  }
  r.cols = std::move(cols);
  r.rows = std::move(built);
  r.index = std::move(index);
  return {};
}

std::shared_ptr<const Index> makeIndex(const std::vector<std::string>& cols) {
  auto idx = std::make_shared<Index>();
  for (size_t i = 0; i < cols.size(); i++) (*idx)[cols[i]] = i;
  return idx;
}

size_t rowBytes(const std::vector<Value>& vals) {
  size_t n = sizeof(Row) + vals.size() * sizeof(Value);
  for (const Value& v : vals) n += v ? v->size() : 0;
  return n;
}

size_t resultBytes(const Result& r) {
  size_t n = sizeof(Result);
  for (const std::string& c : r.cols) n += sizeof(std::string) + c.size();
  for (const Row& row : r.rows) n += rowBytes(row.values());
  return n;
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

std::string Row::str(std::string_view col) const {
  const Value* v = find(col);
  return v && *v ? **v : std::string();
}

namespace {

// An optional "+" (never followed by another sign) is dropped, since
// from_chars accepts only "-".
bool stripPlus(std::string_view& s) {
  if (s.empty() || s[0] != '+') return true;
  s.remove_prefix(1);
  return s.empty() || (s[0] != '+' && s[0] != '-');
}

template <class T>
bool parseAll(std::string_view s, T& out) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

// Numbers outside the signed 64-bit range, infinities and NaN give 0, like
// any other text that is not a number.
int64_t Row::integer(std::string_view col) const {
  std::string text = str(col);
  std::string_view s = text;
  if (!stripPlus(s)) return 0;
  int64_t i = 0;
  if (parseAll(s, i)) return i;
  double d = 0;
  if (!parseAll(s, d) || !std::isfinite(d)) return 0;
  if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) return 0;
  return static_cast<int64_t>(d);
}

bool Row::boolean(std::string_view col) const {
  std::string s = str(col);
  return s == "t" || s == "true" || s == "on";
}

}  // namespace pg
