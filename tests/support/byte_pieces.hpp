// SPDX-License-Identifier: Apache-2.0
#pragma once
// Bytes handed to a reader in pieces of a chosen size, and a source read to
// its end, for the tests of readers that take their input in pieces.
#include <string>
#include <string_view>

#include "base/byte_source.hpp"

namespace testsupport {

class BytePieces final : public base::ByteSource {
 public:
  BytePieces(std::string_view bytes, size_t size) : rest_(bytes), size_(size) {}
  std::string_view next() override {
    std::string_view piece = rest_.substr(0, size_);
    rest_.remove_prefix(piece.size());
    return piece;
  }

 private:
  std::string_view rest_;
  size_t size_;
};

inline std::string drain(base::ByteSource& source) {
  std::string out;
  for (std::string_view piece = source.next(); !piece.empty(); piece = source.next()) out += piece;
  return out;
}

}  // namespace testsupport
