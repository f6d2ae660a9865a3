// SPDX-License-Identifier: Apache-2.0
#pragma once
// A JSON document made in pieces: the writer appends to the page's text,
// which is handed on between the document's blocks (a row, a server), so
// that a document is never held whole, however many rows it has.
#include <cstddef>
#include <string_view>
#include <utility>

#include "base/json_writer.hpp"
#include "inspect/text/page_out.hpp"

namespace inspect {

class JsonPage {
 public:
  explicit JsonPage(PageSink sink) : page_(std::move(sink)), w_(page_.text()) {}
  JsonPage(const JsonPage&) = delete;
  JsonPage& operator=(const JsonPage&) = delete;

  base::JsonWriter& w() { return w_; }
  // A string value that may be longer than a piece (a fix script for every
  // database, a statement's text): escaped about slice bytes at a time and
  // handed on between, the bytes those of w().string(s).
  void string(std::string_view s, size_t slice = kPieceBytes);
  // Call between blocks: hands the text on once it holds a piece's worth.
  void pass() { page_.pass(); }
  // After the document: its final line break, and what is left handed on.
  void finish() {
    page_.text() += '\n';
    page_.finish();
  }

 private:
  PageOut page_;
  base::JsonWriter w_;  // writes into page_'s text
};

}  // namespace inspect
