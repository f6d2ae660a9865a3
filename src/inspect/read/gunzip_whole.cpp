// SPDX-License-Identifier: Apache-2.0
#include "inspect/read/gunzip_whole.hpp"

#include <libdeflate.h>

#include <memory>

namespace inspect {

std::optional<std::string> gunzipWhole(std::string_view gz, size_t limit) {
  // The trailer's last four bytes: the inflated length, modulo 2^32.
  if (gz.size() < 18) return std::nullopt;
  size_t size = 0;
  // Least significant byte first: 00 01 00 00 gives 256.
  for (size_t i = 0; i < 4; ++i) size |= size_t{static_cast<unsigned char>(gz[gz.size() - 4 + i])} << (8 * i);
  // Tested before the buffer is allocated, so a trailer cannot claim more memory than limit.
  if (size > limit) return std::nullopt;
  std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> d(libdeflate_alloc_decompressor(),
                                                                                  libdeflate_free_decompressor);
  if (!d) return std::nullopt;
  std::string out(size, '\0');
  size_t in = 0, got = 0;
  // The trailer's length is only a claim until decoding confirms it: output past size fails, less
  // leaves got short, and in falls short of gz.size() when bytes follow the first stream.
  if (libdeflate_gzip_decompress_ex(d.get(), gz.data(), gz.size(), out.data(), out.size(), &in, &got) != LIBDEFLATE_SUCCESS ||
      in != gz.size() || got != size) {
    return std::nullopt;
  }
  return out;
}

}  // namespace inspect
