// SPDX-License-Identifier: Apache-2.0
#pragma once
// What the calling thread does with the heap (operator new and delete) while
// a HeapWatch lives: the bytes it holds at most beyond what it held at the
// start, its largest single block, and whether a block it freed still held a
// given text. Other threads, such as a fake peer's, are not counted. The
// executables that link this get its replacement of operator new and delete
// (every form but the aligned ones).
#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

class HeapWatch {
 public:
  // Freed blocks are searched for each of secrets; none to search by
  // default. (Moved in: copies made for the call would be freed while the
  // watch looks.)
  explicit HeapWatch(std::vector<std::string> secrets = {});
  ~HeapWatch();
  HeapWatch(const HeapWatch&) = delete;
  HeapWatch& operator=(const HeapWatch&) = delete;

  size_t peakBytes() const { return peak_; }
  size_t largestBlock() const { return largest_; }
  // The secrets found in blocks freed so far, once each, in the order given.
  std::vector<std::string> freedSecrets() const;

  // Called by the replaced operator new and delete.
  void allocated(void* p, size_t n);
  void freeing(void* p);

 private:
  std::vector<std::string> secrets_;
  std::vector<bool> found_;
  long long held_ = 0;
  size_t peak_ = 0;
  size_t largest_ = 0;
};

}  // namespace testsupport
