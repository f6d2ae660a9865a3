// SPDX-License-Identifier: Apache-2.0
#include "inspect/read/fleet_files.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/error.hpp"

namespace inspect {
namespace {

namespace fs = std::filesystem;

std::string errorText(std::string_view operation, const std::string& path, const std::error_code& ec) {
  return std::string(operation) + " " + path + ": " + base::errnoText(ec.value());
}

// Every snapshot below dir. A directory that cannot be listed is unreadable,
// and its siblings are searched all the same. Links are not followed: to a
// directory, so that a loop cannot hold the search; to a file, so that
// whoever may write into the snapshots' directory cannot have the reader,
// often root, open a file elsewhere. A link named as a snapshot is listed,
// for the operator to see why it was not read.
void searchDirectory(const std::string& dir, SnapshotFiles& found) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    std::string path = it->path().string();
    if (it->is_symlink(typeError)) {
      if (!it->is_directory(typeError) && isSnapshotFileName(it->path().filename().string())) {
        found.unreadable.push_back({path, path + ": a symbolic link, not followed in a directory; name the file itself"});
      }
    } else if (it->is_directory(typeError)) {
      searchDirectory(path, found);
    } else if (it->is_regular_file(typeError) && isSnapshotFileName(it->path().filename().string())) {
      found.files.push_back(path);
    }
  }
  if (ec) found.unreadable.push_back({dir, errorText("read directory", dir, ec)});
}

}  // namespace

bool isSnapshotFileName(std::string_view name) {
  return name.starts_with("brivane-ostrel-") && (name.ends_with(".json") || name.ends_with(".json.gz"));
}

SnapshotFiles findSnapshotFiles(const std::vector<std::string>& paths) {
  SnapshotFiles found;
  for (const std::string& path : paths) {
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (ec) {
      found.unreadable.push_back({path, errorText("open", path, ec)});
    } else if (fs::is_directory(status)) {
      searchDirectory(path, found);
    } else {
      found.files.push_back(path);
    }
  }
  std::sort(found.files.begin(), found.files.end());
  found.files.erase(std::unique(found.files.begin(), found.files.end()), found.files.end());
  return found;
}

}  // namespace inspect
