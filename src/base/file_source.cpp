// SPDX-License-Identifier: Apache-2.0
#include "base/file_source.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace base {

FileSource::FileSource(std::string path) : path_(std::move(path)), fd_(::open(path_.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (!fd_) error_ = pathError("open", path_, errno);
}

std::string_view FileSource::next() {
  if (!fd_) return {};
  buffer_.resize(kSourcePiece);
  ssize_t n;
  do {
    n = ::read(fd_.get(), buffer_.data(), buffer_.size());
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    if (n < 0) error_ = pathError("read", path_, errno);
    fd_.reset();
    return {};
  }
  return {buffer_.data(), static_cast<size_t>(n)};
}

}  // namespace base
