// SPDX-License-Identifier: Apache-2.0
#pragma once
// Owners for what C libraries hand out: a std::unique_ptr whose deleter type
// calls the library's release function, e.g.
// std::unique_ptr<addrinfo, base::Deleter<freeaddrinfo>>.
namespace base {

// Calls Free on the pointer held. As a type with no state it adds nothing to
// the unique_ptr's size and needs no argument where the owner is made.
template <auto Free>
struct Deleter {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};

}  // namespace base
