// SPDX-License-Identifier: Apache-2.0
// An entry of the fleet's cache, as a file left in the cache directory:
// the input is what follows the entry's magic line, and the checksum is
// set right, so that the decoder itself is what is tried. Checks:
// - decoding never reads past the bytes or allocates what they cannot hold;
// - what decodes is written again to the very same bytes (one encoding
//   for each entry, so that no two byte strings claim the same file).
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "inspect/fleet/cache_entry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes = "brivane-ostrel fleet cache\n";
  bytes.append(reinterpret_cast<const char*>(data), size);
  uint64_t sum = ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>(sum >> (8 * i));
  auto entry = inspect::decodeEntry(bytes);
  if (entry && inspect::encodeEntry(*entry) != bytes) std::abort();
  return 0;
}
