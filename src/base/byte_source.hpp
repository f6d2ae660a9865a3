// SPDX-License-Identifier: Apache-2.0
#pragma once
// Bytes that arrive in pieces (a file read a chunk at a time, a stream as it
// is inflated), for readers that never need them all at once.
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "base/error.hpp"

namespace base {

// The size of a piece that the sources read or inflate at a time: large
// enough that the calls cost nothing next to the parsing, small enough to
// hold no file whole.
inline constexpr size_t kSourcePiece = 256 * 1024;

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next piece, valid until the next call; empty at the end, and for
  // good once an error has ended the bytes early.
  virtual std::string_view next() = 0;
  // What ended the bytes early, if anything did.
  const std::optional<Error>& error() const { return error_; }

 protected:
  std::optional<Error> error_;
};

// Bytes already in memory, as one piece.
class BytesSource final : public ByteSource {
 public:
  explicit BytesSource(std::string_view bytes) : rest_(bytes) {}
  std::string_view next() override { return std::exchange(rest_, std::string_view()); }

 private:
  std::string_view rest_;
};

}  // namespace base
