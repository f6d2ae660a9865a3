#pragma once
// The exact JSON writer of the snapshot: one space of indentation per level,
// every member and element on its own line, {} and [] for empty containers,
// < > & U+2028 U+2029 escaped, invalid UTF-8 as \ufffd, no final line break.
// Everything is appended to one buffer in one pass.
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  // A member key inside an object; the value call that follows completes it.
  void key(std::string_view k);
  void string(std::string_view s);
  void integer(int64_t v);
  void boolean(bool v);
  void null();

 private:
  std::string& out_;
  // Implementation state (depth, whether the current container has members)
  // is up to the implementation.
  int depth_ = 0;
  bool first_ = true;
  bool afterKey_ = false;
};

// Appends s as a JSON string (with quotes) by the escaping rules above.
void appendJsonString(std::string& out, std::string_view s);

}  // namespace base
