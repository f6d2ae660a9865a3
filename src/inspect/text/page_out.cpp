// SPDX-License-Identifier: Apache-2.0
#include "inspect/text/page_out.hpp"

#include <utility>

namespace inspect {

PageOut::PageOut(PageSink sink) : sink_(std::move(sink)) { text_.reserve(2 * kPieceBytes); }

void PageOut::pass() {
  if (text_.size() >= kPieceBytes) finish();
}

void PageOut::write(std::string_view text) {
  for (size_t at = 0; at < text.size(); at += kPieceBytes) {
    text_.append(text.substr(at, kPieceBytes));
    pass();
  }
}

void PageOut::finish() {
  if (!text_.empty()) sink_(text_);
  text_.clear();
}

std::string wholePage(const std::function<void(const PageSink&)>& make) {
  std::string page;
  make([&](std::string_view piece) { page += piece; });
  return page;
}

}  // namespace inspect
