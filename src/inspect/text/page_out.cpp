// SPDX-License-Identifier: Apache-2.0
#include "inspect/text/page_out.hpp"

#include <utility>

namespace inspect {
namespace {

constexpr size_t kPieceBytes = size_t{64} << 10;

}  // namespace

PageOut::PageOut(PageSink sink) : sink_(std::move(sink)) { text_.reserve(2 * kPieceBytes); }

void PageOut::pass() {
  if (text_.size() >= kPieceBytes) finish();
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
