// SPDX-License-Identifier: Apache-2.0
#pragma once
// File-system operations whose errors read like the platform's: the
// operation, the path and the reason ("open out/x.json: permission denied");
// and owners for descriptors and C streams.
#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <memory>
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

// The whole file, read into memory of its size.
Expected<std::string> readFile(const std::string& path);

// Creates dir and any missing parents with mode perm (less the umask); an
// existing directory is fine.
Expected<void> mkdirAll(const std::string& dir, mode_t perm);

// Writes bytes to path so that the file appears whole or not at all: a
// temporary file beside it (mode 0600) is written, synced and renamed into
// place, and the directory is synced. On an error nothing is left behind, nor
// when SIGINT, SIGTERM or SIGHUP ends the process during the write (the
// process then dies by that signal, as it would have otherwise).
Expected<void> writeFileAtomic(const std::string& path, std::string_view bytes);

// The steps of writeFileAtomic with the last move left to place: it gets the
// name of the synced temporary file beside path and must move it to path's
// directory or fail. The temporary file goes when place fails; the directory
// is synced when it succeeds.
Expected<void> writeThroughTemp(const std::string& path, std::string_view bytes,
                                const std::function<Expected<void>(const std::string& temp)>& place);

}  // namespace base
