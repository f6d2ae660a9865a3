// SPDX-License-Identifier: Apache-2.0
#include "inspect/machine/json_page.hpp"

#include <algorithm>

namespace inspect {
namespace {

// The end of a slice of about want bytes of s that cuts no well-formed
// UTF-8 sequence: moved past up to three bytes that continue one (a
// sequence is at most four bytes long). Each slice then escapes as its
// characters do in s, whether they are valid or not.
size_t sliceEnd(std::string_view s, size_t want) {
  size_t end = std::min(std::max(want, size_t{1}), s.size());
  for (int k = 0; k < 3 && end < s.size() && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80; ++k) ++end;
  return end;
}

}  // namespace

// Each slice is written as a string of its own and its quotes taken off
// where the text goes on, which leaves the writer's escaping as it is.
void JsonPage::string(std::string_view s, size_t slice) {
  std::string& text = page_.text();
  size_t end = sliceEnd(s, slice);
  w_.string(s.substr(0, end));
  for (s.remove_prefix(end); !s.empty(); s.remove_prefix(end)) {
    text.pop_back();  // the closing quote
    page_.pass();
    end = sliceEnd(s, slice);
    size_t at = text.size();
    base::appendJsonString(text, s.substr(0, end));
    text.erase(at, 1);  // the opening quote
  }
}

}  // namespace inspect
