#include "base/file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace base {
namespace {

// The temporary file of the write in progress, so that an interrupted run
// takes it away instead of leaving a half-written file behind.
std::atomic<const char*> gPendingTemp{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free, "read in a signal handler");

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// Async-signal-safe: unlink, then die by the same signal as without us.
void removeTempAndDie(int sig) {
  if (const char* tmp = gPendingTemp.load()) ::unlink(tmp);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Takes the temporary file away on SIGINT, SIGTERM and SIGHUP while it
// exists. Signals the process ignores (a run under nohup) stay ignored.
class InterruptCleanup {
 public:
  InterruptCleanup() {
    for (std::size_t i = 0; i < std::size(kInterrupts); ++i) {
      struct sigaction act {};
      act.sa_handler = removeTempAndDie;
      sigemptyset(&act.sa_mask);
      installed_[i] = ::sigaction(kInterrupts[i], nullptr, &previous_[i]) == 0 &&
                      previous_[i].sa_handler == SIG_DFL && ::sigaction(kInterrupts[i], &act, nullptr) == 0;
    }
  }
  ~InterruptCleanup() {
    gPendingTemp.store(nullptr);
    for (std::size_t i = 0; i < std::size(kInterrupts); ++i) {
      if (installed_[i]) ::sigaction(kInterrupts[i], &previous_[i], nullptr);
    }
  }
  InterruptCleanup(const InterruptCleanup&) = delete;
  InterruptCleanup& operator=(const InterruptCleanup&) = delete;

  // mkstemp on tmpl, registering the file before any interrupt can see it.
  int createTemp(std::string& tmpl) {
    sigset_t block, old;
    sigemptyset(&block);
    for (int sig : kInterrupts) sigaddset(&block, sig);
    ::pthread_sigmask(SIG_BLOCK, &block, &old);
    // mkstemp opens with O_CREAT|O_EXCL and mode 0600.
    int fd = ::mkstemp(tmpl.data());
    if (fd >= 0) gPendingTemp.store(tmpl.c_str());
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return fd;
  }

 private:
  struct sigaction previous_[std::size(kInterrupts)] {};
  bool installed_[std::size(kInterrupts)] {};
};

// Makes the rename durable: a power cut after it cannot bring back the old
// directory entry. File systems that cannot sync a directory are no error.
Status syncDir(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;  // e.g. a directory we may write but not read
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  if (rc != 0 && err != EINVAL && err != ENOTSUP) return pathError("sync", dir, err);
  return std::nullopt;
}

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
  InterruptCleanup cleanup;
  int fd = cleanup.createTemp(tmp);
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
  return syncDir(base == 0 ? "." : path.substr(0, base));
}

}  // namespace base
