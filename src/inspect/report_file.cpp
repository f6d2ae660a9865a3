// SPDX-License-Identifier: Apache-2.0
#include "inspect/report_file.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "base/file.hpp"

namespace inspect {

base::Expected<void> writeReportFile(const std::string& path, std::string_view bytes, mode_t mode) {
  return base::writeThroughTemp(path, bytes, [&](const std::string& temp) -> base::Expected<void> {
    // The temporary file is made with 0600; chmod ignores the umask, so the
    // mode is what the reader of the file needs.
    if (::chmod(temp.c_str(), mode) != 0) return base::fail(base::pathError("chmod", path, errno));
    if (std::rename(temp.c_str(), path.c_str()) != 0) return base::fail(base::pathError("rename", path, errno));
    return {};
  });
}

}  // namespace inspect
