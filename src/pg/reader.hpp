#pragma once
// The buffered reader every backend message is read through.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "pg/stream.hpp"

namespace pg {

class BufferedReader {
 public:
  static constexpr size_t kSize = 65536;

  explicit BufferedReader(Stream& s) : s_(s), buf_(kSize) {}

  // Appends exactly n bytes to out, growing it as the bytes arrive. The end
  // of the stream before the first of them is the stream's "EOF" error; after
  // some of them it is "unexpected EOF".
  base::Status readFull(std::string& out, size_t n);
  // Reads and drops exactly n bytes, holding no more than the buffer.
  base::Status skip(size_t n);

 private:
  // Passes exactly n bytes to take, in pieces, as they arrive.
  base::Status consume(size_t n, const std::function<void(const char*, size_t)>& take);

  Stream& s_;
  std::vector<char> buf_;
  size_t pos_ = 0;
  size_t end_ = 0;
};

}  // namespace pg
