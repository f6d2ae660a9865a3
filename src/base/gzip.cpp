// SPDX-License-Identifier: Apache-2.0
#include "base/gzip.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace base {

Expected<std::string> gzip(std::string_view bytes) {
  z_stream z{};
  // windowBits 15 + 16 asks for the gzip wrapper; zlib writes an empty header.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return fail("gzip: cannot start the compressor");
  }
  std::string out;
  char chunk[1 << 16];
  std::string_view rest = bytes;
  int rc = Z_OK;
  while (rc == Z_OK) {
    // zlib counts in unsigned int: feed larger inputs in pieces.
    if (z.avail_in == 0 && !rest.empty()) {
      std::size_t n = std::min<std::size_t>(rest.size(), UINT_MAX);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rest.data()));
      z.avail_in = static_cast<uInt>(n);
      rest.remove_prefix(n);
    }
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    rc = deflate(&z, rest.empty() ? Z_FINISH : Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - z.avail_out);
  }
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return fail("gzip: compression failed");
  return out;
}

}  // namespace base
