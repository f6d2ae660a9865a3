// SPDX-License-Identifier: Apache-2.0
#include "base/file_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace base {

FileSource::FileSource(std::string path) : path_(std::move(path)), fd_(::open(path_.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (!fd_) {
    error_ = pathError("open", path_, errno);
    return;
  }
  struct stat st {};
  if (::fstat(fd_.get(), &st) == 0 && S_ISREG(st.st_mode)) left_ = static_cast<size_t>(st.st_size);
}

std::string_view FileSource::next() {
  if (!fd_) return {};
  buffer_.resize(kSourcePiece);
  size_t want = left_ ? std::min(*left_, buffer_.size()) : buffer_.size();
  ssize_t n = 0;
  if (want > 0) {
    do {
      n = ::read(fd_.get(), buffer_.data(), want);
    } while (n < 0 && errno == EINTR);
  }
  if (left_ && n > 0) *left_ -= static_cast<size_t>(n);
  if (n <= 0) {
    if (n < 0) error_ = pathError("read", path_, errno);
    fd_.reset();
    return {};
  }
  return {buffer_.data(), static_cast<size_t>(n)};
}

}  // namespace base
