// SPDX-License-Identifier: Apache-2.0
#include "inspect/app/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "base/file.hpp"

namespace inspect {
namespace {

constexpr size_t kPiece = 64 * 1024;

// A device or FIFO takes the bytes as they come, in pieces of kPiece.
base::Expected<void> writeInPlace(const std::string& path, const std::function<void(const PageSink&)>& write) {
  base::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  if (!fd) return base::fail(base::pathError("open", path, errno));
  std::optional<base::Error> error;
  std::string buffer;
  auto flush = [&] {
    if (int err = error ? 0 : base::writeFully(fd.get(), buffer); err != 0) error = base::pathError("write", path, err);
    buffer.clear();
  };
  write([&](std::string_view piece) {
    if (error) return;
    buffer.append(piece);
    if (buffer.size() >= kPiece) flush();
  });
  flush();
  if (fd.reset() != 0 && !error) error = base::pathError("close", path, errno);
  if (error) return base::fail(std::move(*error));
  return {};
}

}  // namespace

base::Expected<void> writeOutputFile(const std::string& path, mode_t mode, const std::function<void(const PageSink&)>& write) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0) {
    if (errno != ENOENT) return base::fail(base::pathError("stat", path, errno));
  } else if (!S_ISREG(link.st_mode)) {
    struct stat target {};
    bool stream = ::stat(path.c_str(), &target) == 0 && (S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode));
    if (stream) return writeInPlace(path, write);
    if (S_ISLNK(link.st_mode)) return base::fail(path + ": a symbolic link, which is not replaced; name the file it leads to");
    if (S_ISDIR(link.st_mode)) return base::fail(path + ": a directory");
    return base::fail(path + ": neither a regular file nor a device or FIFO to write to");
  }
  base::AtomicFileWriter out(path, mode);
  if (!out.failed()) write([&](std::string_view piece) { out.append(piece); });
  return out.commit();
}

}  // namespace inspect
