// SPDX-License-Identifier: Apache-2.0
#pragma once
// A file's bytes read a piece at a time, so that a large file never sits in
// memory whole.
#include <string>
#include <vector>

#include "base/byte_source.hpp"
#include "base/file.hpp"

namespace base {

class FileSource final : public ByteSource {
 public:
  // Opens path; a file that cannot be opened ends at once, with the error
  // ("open x.json: no such file or directory").
  explicit FileSource(std::string path);
  std::string_view next() override;

 private:
  std::string path_;
  UniqueFd fd_;
  std::vector<char> buffer_;
};

}  // namespace base
