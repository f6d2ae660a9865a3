// SPDX-License-Identifier: Apache-2.0
#pragma once
// A page made in pieces: its text grows in one buffer that is handed on
// whenever it holds a piece's worth, so that no page is ever held whole.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace inspect {

// What a piece holds at least, but the last; a block that passes the mark
// goes with it whole.
inline constexpr size_t kPieceBytes = size_t{64} << 10;

// Takes the page's pieces in order.
using PageSink = std::function<void(std::string_view piece)>;

class PageOut {
 public:
  explicit PageOut(PageSink sink);
  PageOut(const PageOut&) = delete;
  PageOut& operator=(const PageOut&) = delete;

  // The text not yet handed on; append to it. Stays the same string.
  std::string& text() { return text_; }
  // Appends a text that may be longer than a piece, handing it on a piece
  // at a time rather than growing the buffer to hold it.
  void write(std::string_view text);
  // Hands the text on once it holds a piece's worth: call it between blocks.
  void pass();
  // Hands on what is left, at the page's end.
  void finish();

 private:
  PageSink sink_;
  std::string text_;
};

// The whole page that make writes, as one string (for tests and fuzzing).
std::string wholePage(const std::function<void(const PageSink&)>& make);

}  // namespace inspect
