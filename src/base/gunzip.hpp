// SPDX-License-Identifier: Apache-2.0
#pragma once
// gzip decompression as a stream: the inflated bytes come a piece at a time
// into a buffer of fixed size, so that memory never follows the inflated
// size (a small file that inflates to gigabytes takes no more than any other).
#include <memory>
#include <vector>

#include "base/byte_source.hpp"

struct z_stream_s;

namespace base {

class GunzipSource final : public ByteSource {
 public:
  // The bytes of the gzip stream (or of several, one after the other) that
  // compressed holds. Errors: "cut off: the gzip stream ends early",
  // "invalid gzip data: …"; an error of compressed itself stays its own.
  explicit GunzipSource(ByteSource& compressed);
  ~GunzipSource() override;
  std::string_view next() override;

 private:
  ByteSource& in_;
  std::unique_ptr<z_stream_s> z_;
  std::vector<char> out_;
  bool ready_ = false;        // the decompressor was set up, and must be ended
  bool memberEnded_ = false;  // a complete stream lies behind; another may follow
  bool done_ = false;
};

}  // namespace base
