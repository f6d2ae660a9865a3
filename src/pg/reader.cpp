#include "pg/reader.hpp"

#include <algorithm>

namespace pg {

base::Status BufferedReader::readFull(std::string& out, size_t n) {
  // Reserve no more than one buffer's worth ahead: a peer that announces a
  // huge message must send it before it costs memory.
  out.reserve(out.size() + std::min(n, kSize));
  return consume(n, [&](const char* p, size_t k) { out.append(p, k); });
}

base::Status BufferedReader::skip(size_t n) {
  return consume(n, [](const char*, size_t) {});
}

base::Status BufferedReader::consume(size_t n, const std::function<void(const char*, size_t)>& take) {
  size_t got = 0;
  while (got < n) {
    if (pos_ == end_) {
      auto r = s_.read(buf_.data(), buf_.size());
      if (!r) {
        if (got > 0 && r.error().kind() == base::Error::Kind::Eof) {
          return base::Error("unexpected EOF", base::Error::Kind::Eof);
        }
        return r.error();
      }
      pos_ = 0;
      end_ = *r;
    }
    size_t k = std::min(n - got, end_ - pos_);
    take(buf_.data() + pos_, k);
    pos_ += k;
    got += k;
  }
  return {};
}

}  // namespace pg
