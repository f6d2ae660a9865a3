// SPDX-License-Identifier: Apache-2.0
// The snapshot's JSON writer: the input, after one byte, is a text. The text
// is written as a string on its own, and as a key and a value at the bottom
// of a document nested as deep as the first byte says. Checks:
// - the output is valid JSON, and the text reads back unchanged, or with
//   every byte that is not valid UTF-8 read back as U+FFFD;
// - the layout (one-space indentation, every member and element on its own
//   line, {} and [] when empty) is what the JSON library writes with an
//   indentation of one, wherever the two escape alike.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/json_writer.hpp"
#include "base/utf8.hpp"

namespace {

using nlohmann::json;

[[noreturn]] void fail(const std::string& what, const std::string& out) {
  std::fprintf(stderr, "%s:\n%s\n", what.c_str(), out.c_str());
  std::abort();
}

// The text as it should read back: each byte that does not begin a valid
// UTF-8 sequence stands for one U+FFFD.
std::string mended(std::string_view s) {
  std::string out;
  while (!s.empty()) {
    base::DecodedRune d = base::decodeRune(s);
    if (d.valid) out.append(s.substr(0, d.size));
    else base::appendRune(out, base::kReplacementChar);
    s.remove_prefix(d.size);
  }
  return out;
}

// Whether both writers escape the text the same way: ours escapes < > &,
// U+2028 and U+2029 and writes invalid UTF-8 as U+FFFD, the library does not.
bool escapesAlike(std::string_view s) {
  if (s.find_first_of("<>&") != std::string_view::npos) return false;
  if (s.find("\xe2\x80\xa8") != std::string_view::npos || s.find("\xe2\x80\xa9") != std::string_view::npos) return false;
  return mended(s) == s;
}

json parse(const std::string& out) {
  json doc = json::parse(out, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) fail("not valid JSON", out);
  return doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int depth = data[0] % 40;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string want = mended(text);

  std::string alone;
  base::appendJsonString(alone, text);
  json doc = parse(alone);
  if (!doc.is_string() || doc.get<std::string>() != want) fail("string reads back changed", alone);

  // depth levels of {"k": ["v", next level]}, two levels of nesting each so
  // that the deepest indentation passes 64 blanks, around an object with the
  // text as its key, holding the text, plain values and empty containers.
  std::string out;
  base::JsonWriter w(out);
  json expect;
  json* at = &expect;
  for (int i = 0; i < depth; ++i) {
    w.beginObject();
    w.key("k");
    w.beginArray();
    w.string("v");
    *at = json::object({{"k", json::array({"v", nullptr})}});
    at = &(*at)["k"].back();
  }
  const int64_t number = depth % 2 ? INT64_MIN + depth : INT64_MAX - depth;
  w.beginObject();
  w.key(text);
  w.beginArray();
  w.integer(number);
  w.boolean(depth % 2);
  w.null();
  w.beginObject();
  w.endObject();
  w.beginArray();
  w.endArray();
  w.string(text);
  w.endArray();
  w.endObject();
  *at = json::object({{want, json::array({number, bool(depth % 2), nullptr, json::object(), json::array(), want})}});
  for (int i = 0; i < depth; ++i) {
    w.endArray();
    w.endObject();
  }
  json back = parse(out);
  if (back != expect) fail("document reads back changed", out);
  if (escapesAlike(text) && back.dump(1) != out) fail("layout differs from\n" + back.dump(1), out);
  return 0;
}
