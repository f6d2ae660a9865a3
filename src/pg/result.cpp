#include "pg/result.hpp"

#include <nlohmann/json.hpp>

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

void writeJSON(base::JsonWriter& w, const Result& r) {
  w.beginObject();
  w.key("cols");
  w.beginArray();
  for (const auto& c : r.Cols) w.string(c);
  w.endArray();
  w.key("rows");
  w.beginArray();
  for (const auto& row : r.Rows) {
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

std::string MarshalJSON(const Result& r) {
  std::string out;
  out.reserve(jsonSizeHint(r, 0));
  base::JsonWriter w(out);
  writeJSON(w, r);
  return out;
}

size_t jsonSizeHint(const Result& r, size_t depth) {
  size_t colBytes = 0;
  for (const auto& c : r.Cols) colBytes += c.size() + 2;
  size_t rowBytes = 0;
  for (const auto& row : r.Rows) {
    size_t valueBytes = 0;
    for (const auto& v : row.values()) valueBytes += valueSize(v);
    rowBytes += containerSize(row.values().size(), valueBytes, depth + 2);
  }
  const size_t memberKeys = 2 * (sizeof "\"cols\": " - 1);
  return containerSize(2, memberKeys + containerSize(r.Cols.size(), colBytes, depth + 1) +
                              containerSize(r.Rows.size(), rowBytes, depth + 1),
                       depth);
}

base::Status UnmarshalJSON(Result& r, std::string_view text) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {
    return base::Error(parseErrorText(e));
  }
  // null decodes like an object without members.
  if (!doc.is_object() && !doc.is_null()) return typeError("result", "an object", doc);

  std::vector<std::string> cols;
  if (auto it = doc.find("cols"); it != doc.end() && !it->is_null()) {
    if (!it->is_array()) return typeError("\"cols\"", "an array", *it);
    for (size_t i = 0; i < it->size(); ++i) {
      const json& c = (*it)[i];
      if (!c.is_string()) return typeError("\"cols\"[" + std::to_string(i) + "]", "a string", c);
      cols.push_back(c.get<std::string>());
    }
  }

  std::vector<std::vector<Value>> rows;
  if (auto it = doc.find("rows"); it != doc.end() && !it->is_null()) {
    if (!it->is_array()) return typeError("\"rows\"", "an array", *it);
    for (size_t i = 0; i < it->size(); ++i) {
      const json& row = (*it)[i];
      std::string where = "\"rows\"[" + std::to_string(i) + "]";
      if (!row.is_array() && !row.is_null()) return typeError(where, "an array", row);
      auto& vals = rows.emplace_back();
      for (size_t j = 0; j < row.size(); ++j) {  // a null row has no values
        const json& v = row[j];
        if (v.is_null()) vals.emplace_back();
        else if (v.is_string()) vals.emplace_back(v.get<std::string>());
        else return typeError(where + "[" + std::to_string(j) + "]", "a string or null", v);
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
  r.Cols = std::move(cols);
  r.Rows = std::move(built);
  r.index = std::move(index);
  return std::nullopt;
}

}  // namespace pg
