#include "cmd/upload_answer.hpp"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdint>

namespace cmd {
namespace {

using json = nlohmann::ordered_json;

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The value for a field: the exact key, else the last key equal but for case; null for none.
const json* member(const json& obj, std::string_view key) {
  const json* found = nullptr;
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    if (it.key() == key) return &it.value();
    if (equalNoCase(it.key(), key)) found = &it.value();
  }
  return found;
}

bool readText(const json* v, std::string& out) {
  if (v == nullptr || v->is_null()) return true;
  if (!v->is_string()) return false;
  out = v->get<std::string>();
  return true;
}

// Integers only: a fraction, an exponent or a number beyond int64 is no integer here.
// The parser keeps non-negative integers unsigned and negative ones signed.
bool readInt(const json& v, std::int64_t& out) {
  if (v.is_number_unsigned()) {
    if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return false;
    out = static_cast<std::int64_t>(v.get<std::uint64_t>());
    return true;
  }
  if (v.is_number_integer()) {
    out = v.get<std::int64_t>();
    return true;
  }
  return v.is_null();
}

bool readCounts(const json* v, std::map<std::string, std::int64_t>& out) {
  if (v == nullptr || v->is_null()) return true;
  if (!v->is_object()) return false;
  for (auto it = v->begin(); it != v->end(); ++it) {
    std::int64_t n = 0;
    if (!readInt(it.value(), n)) return false;
    out[it.key()] = n;
  }
  return true;
}

}  // namespace

std::optional<uploadResponse> decodeAnswer(std::string_view body) {
  json doc = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return std::nullopt;
  uploadResponse r;
  if (doc.is_null()) return r;
  if (!doc.is_object()) return std::nullopt;
  const json* score = member(doc, "score");
  bool ok = readText(member(doc, "id"), r.ID) && readText(member(doc, "summary_url"), r.SummaryURL) &&
            (score == nullptr || readInt(*score, r.Score)) && readText(member(doc, "grade"), r.Grade) &&
            readCounts(member(doc, "counts"), r.Counts) && readText(member(doc, "error"), r.Error);
  if (!ok) return std::nullopt;
  return r;
}

}  // namespace cmd
