// SPDX-License-Identifier: Apache-2.0
// Backend message framing and the message parsers, without a socket: the
// input, after one byte, is a stream of backend messages read through the
// real BufferedReader. The byte sets how many bytes each read of the stream
// returns at most (0: all that is left), so messages arrive cut at every
// possible place. The same bytes read in one piece must give the same
// messages and the same final error: how the bytes arrive must not matter.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "pg/protocol.hpp"

namespace {

// A stream over a byte buffer that hands out at most `piece` bytes a read.
class BytesStream final : public pg::Stream {
 public:
  BytesStream(std::string_view bytes, size_t piece) : rest_(bytes), piece_(piece) {}

  base::Expected<size_t> read(void* buf, size_t n) override {
    if (rest_.empty()) return base::fail(base::Error("EOF", base::Error::Kind::Eof));
    size_t k = std::min({n, rest_.size(), piece_ == 0 ? rest_.size() : piece_});
    std::memcpy(buf, rest_.data(), k);
    rest_.remove_prefix(k);
    return k;
  }
  base::Expected<void> write(const void*, size_t) override { return {}; }
  base::Expected<pg::IoStep> readNow(void* buf, size_t n) override {
    auto k = read(buf, n);
    if (!k) return base::fail(std::move(k.error()));
    return pg::IoStep{*k, 0};
  }
  base::Expected<pg::IoStep> writeNow(const void*, size_t n) override { return pg::IoStep{n, 0}; }
  void setDeadline(pg::Deadline) override {}
  pg::Deadline deadline() const override { return std::nullopt; }
  int fd() const override { return -1; }
  std::string describe() const override { return "bytes"; }
  void close() override {}

 private:
  std::string_view rest_;
  size_t piece_;
};

// Reads messages as the query exchange does (large DataRows are skipped,
// the rest read and parsed) and records what it saw.
std::string readAll(std::string_view bytes, size_t piece) {
  BytesStream s(bytes, piece);
  pg::BufferedReader r(s);
  std::string log;
  for (;;) {
    auto h = pg::readHeader(r);
    if (!h) return log + "error " + h.error().text();
    log += h->type;
    log += std::to_string(h->length) + " ";
    if (h->type == 'D' && h->length > 64) {
      if (auto skipped = pg::skipPayload(r, *h); !skipped) return log + "error " + skipped.error().text();
      continue;
    }
    auto payload = pg::readPayload(r, *h);
    if (!payload) return log + "error " + payload.error().text();
    switch (h->type) {
      case 'E':
      case 'N':
        log += pg::parseError(*payload).text();
        break;
      case 'T':
        if (auto cols = pg::parseRowDescription(*payload)) log += std::to_string(cols->size()) + " columns";
        break;
      case 'D':
        if (auto vals = pg::parseDataRow(*payload)) log += std::to_string(vals->size()) + " values";
        break;
      default:
        log += *payload;
        break;
    }
    log += "\n";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string whole = readAll(bytes, 0);
  std::string pieces = readAll(bytes, data[0]);
  if (whole != pieces) {
    std::fprintf(stderr, "read whole:\n%s\nread in pieces of %u:\n%s\n", whole.c_str(), data[0], pieces.c_str());
    std::abort();
  }
  // readMsg is the header and the payload in one.
  BytesStream s(bytes, data[0]);
  pg::BufferedReader r(s);
  while (pg::readMsg(r)) {
  }
  return 0;
}
