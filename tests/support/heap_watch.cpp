// SPDX-License-Identifier: Apache-2.0
#include "support/heap_watch.hpp"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace testsupport {
namespace {

// The watch of this thread, and whether the hooks are busy already (the
// watch's own bookkeeping allocates too).
thread_local HeapWatch* active = nullptr;
thread_local bool inHook = false;

}  // namespace

HeapWatch::HeapWatch(std::vector<std::string> secrets) : secrets_(std::move(secrets)), found_(secrets_.size()) {
  active = this;
}

HeapWatch::~HeapWatch() { active = nullptr; }

std::vector<std::string> HeapWatch::freedSecrets() const {
  std::vector<std::string> out;
  for (size_t i = 0; i < secrets_.size(); ++i) {
    if (found_[i]) out.push_back(secrets_[i]);
  }
  return out;
}

void HeapWatch::allocated(void* p, size_t n) {
  largest_ = std::max(largest_, n);
  held_ += static_cast<long long>(malloc_usable_size(p));
  if (held_ > 0) peak_ = std::max(peak_, static_cast<size_t>(held_));
}

void HeapWatch::freeing(void* p) {
  const size_t size = malloc_usable_size(p);
  held_ -= static_cast<long long>(size);
  for (size_t i = 0; i < secrets_.size(); ++i) {
    if (!secrets_[i].empty() && memmem(p, size, secrets_[i].data(), secrets_[i].size()) != nullptr) found_[i] = true;
  }
}

}  // namespace testsupport

using testsupport::active;
using testsupport::inHook;

// The replacement pair below is matched; the compiler cannot tell.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  if (active && !inHook) {
    inHook = true;
    active->allocated(p, n);
    inHook = false;
  }
  return p;
}

void operator delete(void* p) noexcept {
  if (p && active && !inHook) {
    inHook = true;
    active->freeing(p);
    inHook = false;
  }
  std::free(p);
}

void operator delete(void* p, size_t) noexcept { ::operator delete(p); }

// The other forms go through the pair above, so that every block is counted
// and freed as it was allocated (the library's nothrow form, which
// std::stable_sort uses, would otherwise meet the free() above).
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t n) { return ::operator new(n); }
void* operator new[](size_t n, const std::nothrow_t& tag) noexcept { return ::operator new(n, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete[](void* p, size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }
