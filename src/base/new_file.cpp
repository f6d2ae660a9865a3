// SPDX-License-Identifier: Apache-2.0
#include "base/new_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/file.hpp"

namespace base {
namespace {

// Moves temp to path unless path exists (EEXIST then). File systems that
// cannot rename without replacing get a hard link, which never replaces
// either, and the temporary name goes.
int moveUnlessTaken(const std::string& temp, const std::string& path) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (::link(temp.c_str(), path.c_str()) != 0) return -1;
  ::unlink(temp.c_str());
  return 0;
}

}  // namespace

Expected<std::string> writeNewFile(const std::function<std::string(int n)>& pathFor, std::string_view bytes) {
  std::string path = pathFor(1);
  AtomicFileWriter out(path);
  out.append(bytes);
  auto written = out.commit([&](const std::string& temp) -> Expected<void> {
    for (int n = 2; moveUnlessTaken(temp, path) != 0; ++n) {
      if (errno != EEXIST) return fail(pathError("rename", path, errno));
      path = pathFor(n);
    }
    return {};
  });
  if (!written) return fail(std::move(written.error()));
  return path;
}

}  // namespace base
