// SPDX-License-Identifier: Apache-2.0
#pragma once
// The snapshot files a fleet is read from: the files named on the command
// line, and in each directory named there, every snapshot file below it.
#include <string>
#include <vector>

namespace inspect {

// A file or directory that could not be read, with why.
struct UnreadableFile {
  std::string path;
  std::string error;
};

struct SnapshotFiles {
  std::vector<std::string> files;  // sorted, each once
  std::vector<UnreadableFile> unreadable;
};

// A name the collector gives its snapshots: brivane-ostrel-*.json, or the
// same compressed with gzip (.json.gz).
bool isSnapshotFileName(std::string_view name);

// A directory is searched recursively for snapshot file names; a file is
// taken whatever its name, through a symbolic link too. Within a directory
// links are not followed: one named as a snapshot is unreadable. A path
// that does not exist, and a directory that cannot be listed, is unreadable;
// the search goes on past it.
SnapshotFiles findSnapshotFiles(const std::vector<std::string>& paths);

}  // namespace inspect
