#include "base/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace base {
namespace {

bool isDir(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string trimSlashes(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

}  // namespace

Error pathError(std::string_view op, std::string_view path, int err) {
  std::string reason = std::strerror(err);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  return Error(std::string(op) + " " + std::string(path) + ": " + reason);
}

Status mkdirAll(const std::string& dir, mode_t perm) {
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::nullopt;
    return pathError("mkdir", dir, ENOTDIR);
  }
  std::string self = trimSlashes(dir);
  if (auto slash = self.find_last_of('/'); slash != std::string::npos && slash > 0) {
    if (auto err = mkdirAll(trimSlashes(self.substr(0, slash)), perm)) return err;
  }
  if (::mkdir(dir.c_str(), perm) != 0) {
    int err = errno;
    if (isDir(dir)) return std::nullopt;  // made by someone else meanwhile
    return pathError("mkdir", dir, err);
  }
  return std::nullopt;
}

Status writeFileAtomic(const std::string& path, std::string_view bytes) {
  auto slash = path.find_last_of('/');
  std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  std::string tmp = path.substr(0, base) + "." + path.substr(base) + ".XXXXXX";
  // mkstemp opens with O_CREAT|O_EXCL and mode 0600.
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return pathError("open", path, errno);
  auto abandon = [&](const char* op, int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    return pathError(op, path, err);
  };
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon("write", errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return abandon("sync", errno);
  int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return abandon("close", errno);
  if (::rename(tmp.c_str(), path.c_str()) != 0) return abandon("rename", errno);
  return std::nullopt;
}

}  // namespace base
