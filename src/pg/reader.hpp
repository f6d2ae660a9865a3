#pragma once
// The buffered reader every backend message is read through.
#include <cstddef>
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

 private:
  Stream& s_;
  std::vector<char> buf_;
  size_t pos_ = 0;
  size_t end_ = 0;
};

}  // namespace pg
