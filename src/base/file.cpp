// SPDX-License-Identifier: Apache-2.0
#include "base/file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <utility>

namespace base {
namespace {

// The temporary file of the write in progress, so that an interrupted run
// takes it away instead of leaving a half-written file behind.
std::atomic<const char*> gPendingTemp{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free, "read in a signal handler");

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

constexpr std::size_t kWriteBuffer = std::size_t{64} << 10;

// Async-signal-safe: unlink, then die by the same signal as without us.
void removeTempAndDie(int sig) {
  if (const char* tmp = gPendingTemp.load()) ::unlink(tmp);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Makes the rename durable: a power cut after it cannot bring back the old
// directory entry. File systems that cannot sync a directory are no error.
Expected<void> syncDir(const std::string& dir) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return {};  // e.g. a directory we may write but not read
  if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != ENOTSUP) return fail(pathError("sync", dir, errno));
  return {};
}

bool isDir(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// read(2) until n bytes or the end; returns the bytes read, or -1.
ssize_t readUpTo(int fd, char* p, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd, p + got, n - got);
    if (r == 0) break;
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    got += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

std::string trimSlashes(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

}  // namespace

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
  UniqueFd createTemp(std::string& tmpl) {
    sigset_t block, old;
    sigemptyset(&block);
    for (int sig : kInterrupts) sigaddset(&block, sig);
    ::pthread_sigmask(SIG_BLOCK, &block, &old);
    // mkstemp opens with O_CREAT|O_EXCL and mode 0600.
    int fd = ::mkstemp(tmpl.data());
    if (fd >= 0) gPendingTemp.store(tmpl.c_str());
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return UniqueFd(fd);
  }

 private:
  struct sigaction previous_[std::size(kInterrupts)] {};
  bool installed_[std::size(kInterrupts)] {};
};

int UniqueFd::reset(int fd) {
  int rc = fd_ >= 0 ? ::close(fd_) : 0;
  fd_ = fd;
  return rc;
}

Error pathError(std::string_view op, std::string_view path, int err) {
  return Error(std::string(op) + " " + std::string(path) + ": " + errnoText(err));
}

int writeFully(int fd, std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n >= 0) {
      done += static_cast<std::size_t>(n);
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

Expected<std::string> readFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return fail(pathError("open", path, errno));
  std::string bytes;
  struct stat st {};
  // A regular file is read at once into memory of its size, so a large file
  // never takes twice its size while the buffer grows; anything else, or a
  // file that grows meanwhile, in pieces.
  size_t known = ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) : 0;
  bytes.resize(known);
  ssize_t n = readUpTo(fd.get(), bytes.data(), known);
  if (n >= 0) bytes.resize(static_cast<size_t>(n));
  char buf[1 << 16];
  while (n >= 0 && (n = readUpTo(fd.get(), buf, sizeof buf)) > 0) bytes.append(buf, static_cast<size_t>(n));
  if (n < 0) return fail(pathError("read", path, errno));
  return bytes;
}

Expected<std::string> readSettingsFile(const std::string& path) {
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return fail(pathError("open", path, errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(pathError("stat", path, errno));
  if (!S_ISREG(st.st_mode)) return fail(path + ": not a regular file");
  // One byte more than allowed tells a file that grew past the limit.
  std::string bytes(kMaxSettingsFile + 1, '\0');
  ssize_t n = readUpTo(fd.get(), bytes.data(), bytes.size());
  if (n < 0) return fail(pathError("read", path, errno));
  if (static_cast<size_t>(n) > kMaxSettingsFile) return fail(path + ": larger than 1 MiB, more than a file of settings holds");
  bytes.resize(static_cast<size_t>(n));
  bytes.shrink_to_fit();
  return bytes;
}

Expected<void> mkdirAll(const std::string& dir, mode_t perm) {
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return fail(pathError("mkdir", dir, ENOTDIR));
  }
  std::string self = trimSlashes(dir);
  if (auto slash = self.find_last_of('/'); slash != std::string::npos && slash > 0) {
    if (auto parent = mkdirAll(trimSlashes(self.substr(0, slash)), perm); !parent) return parent;
  }
  if (::mkdir(dir.c_str(), perm) != 0) {
    int err = errno;
    if (isDir(dir)) return {};  // made by someone else meanwhile
    return fail(pathError("mkdir", dir, err));
  }
  return {};
}

AtomicFileWriter::AtomicFileWriter(std::string path, mode_t mode)
    : path_(std::move(path)), cleanup_(std::make_unique<InterruptCleanup>()) {
  auto slash = path_.find_last_of('/');
  std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  temp_ = path_.substr(0, base) + "." + path_.substr(base) + ".XXXXXX";
  fd_ = cleanup_->createTemp(temp_);
  if (!fd_) {
    temp_.clear();
    error_ = pathError("open", path_, errno);
    return;
  }
  // mkstemp makes the file with 0600; fchmod ignores the umask.
  if (mode != 0600 && ::fchmod(fd_.get(), mode) != 0) keep("chmod", errno);
  buffer_.reserve(kWriteBuffer);
}

AtomicFileWriter::~AtomicFileWriter() {
  fd_.reset();
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

void AtomicFileWriter::append(std::string_view bytes) {
  if (error_) return;
  if (buffer_.size() + bytes.size() <= kWriteBuffer) {
    buffer_.append(bytes);
    return;
  }
  flush();
  // A large piece goes to the file as it is, not through the buffer.
  if (bytes.size() >= kWriteBuffer) {
    writeAll(bytes);
  } else {
    buffer_.append(bytes);
  }
}

void AtomicFileWriter::flush() {
  writeAll(buffer_);
  buffer_.clear();
}

void AtomicFileWriter::writeAll(std::string_view bytes) {
  if (error_) return;
  if (int err = writeFully(fd_.get(), bytes); err != 0) keep("write", err);
}

void AtomicFileWriter::keep(const char* op, int err) {
  if (!error_) error_ = pathError(op, path_, err);
}

Expected<void> AtomicFileWriter::commit() {
  return commit([&](const std::string& temp) -> Expected<void> {
    if (::rename(temp.c_str(), path_.c_str()) != 0) return fail(pathError("rename", path_, errno));
    return {};
  });
}

Expected<void> AtomicFileWriter::commit(const std::function<Expected<void>(const std::string& temp)>& place) {
  if (!error_) flush();
  if (!error_ && ::fsync(fd_.get()) != 0) keep("sync", errno);
  if (fd_.reset() != 0) keep("close", errno);
  if (error_) return fail(std::move(*error_));
  auto placed = place(temp_);
  if (!placed) return placed;
  temp_.clear();  // it is path now
  auto slash = path_.find_last_of('/');
  return syncDir(slash == std::string::npos ? "." : path_.substr(0, slash + 1));
}

Expected<void> writeFileAtomic(const std::string& path, std::string_view bytes, mode_t mode) {
  AtomicFileWriter out(path, mode);
  out.append(bytes);
  return out.commit();
}

}  // namespace base
