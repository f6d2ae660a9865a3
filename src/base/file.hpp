// SPDX-License-Identifier: Apache-2.0
#pragma once
// File-system operations whose errors read like the platform's: the
// operation, the path and the reason ("open out/x.json: permission denied");
// and owners for descriptors and C streams.
#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace base {

// Owns a file descriptor and closes it once.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the descriptor held (if any) and holds fd instead; returns what close returned.
  int reset(int fd = -1);

 private:
  int fd_ = -1;
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// "op path: reason" for the errno value err.
Error pathError(std::string_view op, std::string_view path, int err);

// Writes all of bytes to fd, again after a short write or EINTR; 0, or the
// errno that stopped it.
int writeFully(int fd, std::string_view bytes);

// The whole file, read into memory of its size.
Expected<std::string> readFile(const std::string& path);

// The most a file of settings (a configuration file, a connection service
// file) may hold: such files take a few kilobytes.
inline constexpr size_t kMaxSettingsFile = size_t{1} << 20;

// A file of settings, whole: a regular file of at most kMaxSettingsFile
// bytes. Anything else fails at once, without a wait on a FIFO or a read of
// a device ("x.conf: not a regular file", "x.conf: larger than 1 MiB, more
// than a file of settings holds").
Expected<std::string> readSettingsFile(const std::string& path);

// Creates dir and any missing parents with mode perm (less the umask); an
// existing directory is fine.
Expected<void> mkdirAll(const std::string& dir, mode_t perm);

class InterruptCleanup;

// Writes a file so that it appears whole or not at all, its bytes taken in
// pieces: they go to a temporary file beside path with the file's final
// mode, which commit syncs and renames over path before it syncs the
// directory. Until then a file of that name is left as it was; when the
// writer goes without a commit, or SIGINT, SIGTERM or SIGHUP ends the process
// meanwhile (it then dies by that signal, as it would have otherwise), the
// temporary file goes. The first error (opening, writing) is kept: later
// pieces are dropped and commit returns it.
class AtomicFileWriter {
 public:
  // mode is set as given (the umask does not apply): 0600 for the owner
  // alone, 0644 for a file that a service running as another user reads.
  explicit AtomicFileWriter(std::string path, mode_t mode = 0600);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Buffered: the bytes reach the file each 64 KiB.
  void append(std::string_view bytes);
  // True once an error is kept, so that a caller can stop making bytes.
  bool failed() const { return error_.has_value(); }
  // Syncs the file, renames it over path and syncs the directory. Once.
  Expected<void> commit();
  // commit with the last move left to place: it gets the name of the synced
  // temporary file and must move it to path's directory or fail.
  Expected<void> commit(const std::function<Expected<void>(const std::string& temp)>& place);

 private:
  void flush();
  void writeAll(std::string_view bytes);
  void keep(const char* op, int err);

  std::string path_;
  std::string temp_;
  std::unique_ptr<InterruptCleanup> cleanup_;
  UniqueFd fd_;
  std::string buffer_;
  std::optional<Error> error_;
};

// Writes bytes to path whole or not at all, with an AtomicFileWriter.
Expected<void> writeFileAtomic(const std::string& path, std::string_view bytes, mode_t mode = 0600);

}  // namespace base
