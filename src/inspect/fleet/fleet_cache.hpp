// SPDX-License-Identifier: Apache-2.0
#pragma once
// What each snapshot file gave a fleet, kept for the next view: one file
// for each snapshot file, under the user's cache directory, named by a
// digest of the snapshot's path. An entry serves only while the snapshot
// file has the key it had when read (FileKey), and only the build and the
// review that wrote it (the same program, thresholds and acknowledgements
// in force): else the file is read again and its entry replaced, without a
// word. Nothing here ever fails a view: a cache that cannot be read or
// written is passed over.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/fleet/cache_entry.hpp"
#include "inspect/review/config.hpp"

namespace inspect {

class FleetCache {
 public:
  // $XDG_CACHE_HOME/brivane-ostrel/fleet, or ~/.cache/brivane-ostrel/fleet
  // where the home directory exists; none when neither is an absolute path.
  static std::optional<std::string> defaultDirectory();

  // The cache in dir (made when missing) for config's review on day today
  // (YYYY-MM-DD). None when dir cannot be made, is not a directory of this
  // user's that only they may write (another could plant what a view
  // shows), or the program carries no build ID.
  static std::optional<FleetCache> open(const std::string& dir, const Config& config, std::string_view today);

  // The key of the file at path as it is now; none when it is no regular
  // file that can be read.
  static std::optional<FileKey> keyOf(const std::string& path);

  // What the file gave when it had this key, labelled path.
  std::optional<FleetSnapshot> find(const std::string& path, const FileKey& key) const;
  // Keeps s for the file at path with this key.
  void store(const std::string& path, const FileKey& key, const FleetSnapshot& s) const;
  // Once a day: removes the entries of files that are gone, except those
  // of paths (the files just read), and temporary files a day old.
  void prune(const std::vector<std::string>& paths) const;

 private:
  FleetCache(std::string dir, std::string fingerprint, std::string cwd)
      : dir_(std::move(dir)), fingerprint_(std::move(fingerprint)), cwd_(std::move(cwd)) {}
  std::string absolute(const std::string& path) const;
  std::string entryName(const std::string& absolutePath) const;

  std::string dir_;
  std::string fingerprint_;
  std::string cwd_;  // where relative paths start
};

}  // namespace inspect
