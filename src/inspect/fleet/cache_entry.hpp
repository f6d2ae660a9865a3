// SPDX-License-Identifier: Apache-2.0
#pragma once
// One entry of the fleet's cache as bytes: what the fleet keeps of a
// snapshot file, with what it is valid for (the file's path and key, and
// the fingerprint of the build and the review that made it). Decoding
// checks every length and value, and a checksum over the whole: a file
// cut off, altered or of another format decodes to nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "inspect/fleet/fleet_snapshot.hpp"

namespace inspect {

// What tells one content of a file from another without reading it: the
// file's device and inode, its size, and its modification and change
// times. Every write moves the change time, which no user can set back.
struct FileKey {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modifiedNs = 0, changedNs = 0;
  bool operator==(const FileKey&) const = default;
};

struct CacheEntry {
  std::string path;         // absolute
  std::string fingerprint;  // of the build and the review
  FileKey key;
  FleetSnapshot snapshot;  // its label is the path given on the command line, not kept
};

std::string encodeEntry(const CacheEntry& entry);
std::optional<CacheEntry> decodeEntry(std::string_view bytes);

}  // namespace inspect
