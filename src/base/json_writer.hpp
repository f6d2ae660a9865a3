// SPDX-License-Identifier: Apache-2.0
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
  // The shortest text that reads back as v; null for an infinity or NaN,
  // which JSON cannot write.
  void number(double v);
  void boolean(bool v);
  void null();

 private:
  // The separator and line break that precede every value but a member's.
  void beforeValue();
  void lineBreak();
  void open(char bracket);
  void close(char bracket);

  std::string& out_;
  int depth_ = 0;          // containers open around the current position
  bool first_ = true;      // the innermost open container has no member yet
  bool afterKey_ = false;  // a key was written; its value follows on the same line
};

// Appends s as a JSON string (with quotes) by the escaping rules above.
void appendJsonString(std::string& out, std::string_view s);

}  // namespace base
