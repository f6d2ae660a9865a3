// SPDX-License-Identifier: Apache-2.0
#pragma once
// A JSON document made in pieces: the writer appends to the page's text,
// which is handed on between the document's blocks (a row, a server), so
// that a document is never held whole, however many rows it has.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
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

// The members the writers of the documents write, each key and value on the
// page: a base for them, so that each writes only its document's shape.
class JsonMembers {
 protected:
  explicit JsonMembers(JsonPage& page) : page_(page), w_(page.w()) {}

  void text(std::string_view key, std::string_view value) {
    w_.key(key);
    page_.string(value);
  }
  // null for an empty text: no such thing.
  void textOrNull(std::string_view key, std::string_view value) {
    w_.key(key);
    value.empty() ? w_.null() : page_.string(value);
  }
  void optionalText(std::string_view key, const std::optional<std::string>& value) {
    w_.key(key);
    value ? page_.string(*value) : w_.null();
  }
  void integer(std::string_view key, int64_t value) {
    w_.key(key);
    w_.integer(value);
  }
  void optionalInteger(std::string_view key, std::optional<int64_t> value) {
    w_.key(key);
    value ? w_.integer(*value) : w_.null();
  }
  // An array of items, each written by each, the page handed on between.
  template <class Items, class Each>
  void list(std::string_view key, const Items& items, Each each) {
    w_.key(key);
    w_.beginArray();
    for (const auto& item : items) {
      each(item);
      page_.pass();
    }
    w_.endArray();
  }

  JsonPage& page_;
  base::JsonWriter& w_;
};

}  // namespace inspect
