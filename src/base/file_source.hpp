// SPDX-License-Identifier: Apache-2.0
#pragma once
// A file's bytes read a piece at a time, so that a large file never sits in
// memory whole.
#include <optional>
#include <string>
#include <vector>

#include "base/byte_source.hpp"
#include "base/file.hpp"

namespace base {

class FileSource final : public ByteSource {
 public:
  // Opens path; a file that cannot be opened ends at once, with the error
  // ("open x.json: no such file or directory"). A regular file ends at the
  // size it had when it was opened, so that one that grows meanwhile is not
  // read for as long as it grows.
  explicit FileSource(std::string path);
  std::string_view next() override;

 private:
  std::string path_;
  UniqueFd fd_;
  std::optional<size_t> left_;  // of a regular file
  std::vector<char> buffer_;
};

}  // namespace base
