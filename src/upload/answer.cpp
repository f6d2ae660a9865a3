// SPDX-License-Identifier: Apache-2.0
#include "upload/answer.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "base/text.hpp"
#include "base/utf8.hpp"

namespace upload {
namespace {

using Json = nlohmann::ordered_json;

// The value for a field: the exact key, else the last key equal but for case; null for none.
const Json* member(const Json& obj, std::string_view key) {
  const Json* found = nullptr;
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    if (it.key() == key) return &it.value();
    if (base::equalFoldAscii(it.key(), key)) found = &it.value();
  }
  return found;
}

bool readText(const Json* v, std::string& out) {
  if (v == nullptr || v->is_null()) return true;
  if (!v->is_string()) return false;
  out = v->get<std::string>();
  return true;
}

// Integers only: a fraction, an exponent or a number beyond int64 is no integer here.
// The parser keeps non-negative integers unsigned and negative ones signed.
bool readInt(const Json& v, std::int64_t& out) {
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

bool readCounts(const Json* v, std::map<std::string, std::int64_t>& out) {
  if (v == nullptr || v->is_null()) return true;
  if (!v->is_object()) return false;
  for (auto it = v->begin(); it != v->end(); ++it) {
    std::int64_t n = 0;
    if (!readInt(it.value(), n)) return false;
    out[it.key()] = n;
  }
  return true;
}

// The UTF-16 code unit of a "\uXXXX" escape at the start of s; none for anything else.
std::optional<char32_t> escapedUnit(std::string_view s) {
  if (s.size() < 6 || !s.starts_with("\\u")) return std::nullopt;
  std::uint32_t unit = 0;
  auto [end, ec] = std::from_chars(s.data() + 2, s.data() + 6, unit, 16);
  if (ec != std::errc{} || end != s.data() + 6) return std::nullopt;
  return unit;
}

bool isSurrogate(std::optional<char32_t> u, char32_t first) { return u && *u >= first && *u <= first + 0x3FF; }

// The body with each invalid UTF-8 byte and each lone surrogate escape turned
// into U+FFFD, which the JSON parser would otherwise refuse outright: a grade
// with a bad character must not turn an accepted upload into a failed one.
// Outside strings the JSON stays as invalid as it was.
std::string mendText(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  for (std::size_t i = 0; i < body.size();) {
    std::string_view rest = body.substr(i);
    if (rest[0] != '\\') {
      base::DecodedRune r = base::decodeRune(rest);
      if (r.valid) {
        out.append(rest.substr(0, r.size));
      } else {
        base::appendRune(out, base::kReplacementChar);
      }
      i += r.size;
      continue;
    }
    auto unit = escapedUnit(rest);
    std::size_t n = std::min<std::size_t>(2, rest.size());  // any other escape: "\\\\ud800" stays text
    if (isSurrogate(unit, 0xD800) && isSurrogate(escapedUnit(rest.substr(6)), 0xDC00)) {
      n = 12;  // a pair
    } else if (isSurrogate(unit, 0xD800) || isSurrogate(unit, 0xDC00)) {
      out += "\\ufffd";
      i += 6;
      continue;
    }
    out.append(rest.substr(0, n));
    i += n;
  }
  return out;
}

}  // namespace

std::optional<UploadResponse> decodeAnswer(std::string_view body) {
  Json doc = Json::parse(mendText(body), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return std::nullopt;
  UploadResponse r;
  if (doc.is_null()) return r;
  if (!doc.is_object()) return std::nullopt;
  const Json* score = member(doc, "score");
  bool ok = readText(member(doc, "id"), r.id) && readText(member(doc, "summary_url"), r.summaryUrl) &&
            (score == nullptr || readInt(*score, r.score)) && readText(member(doc, "grade"), r.grade) &&
            readCounts(member(doc, "counts"), r.counts) && readText(member(doc, "error"), r.error);
  if (!ok) return std::nullopt;
  return r;
}

}  // namespace upload
