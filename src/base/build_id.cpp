// SPDX-License-Identifier: Apache-2.0
#include "base/build_id.hpp"

#include <elf.h>
#include <link.h>

#include <cstring>

namespace base {
namespace {

// The first object dl_iterate_phdr reports is the program itself.
int fromProgram(dl_phdr_info* info, size_t, void* out) {
  auto& id = *static_cast<std::optional<std::string>*>(out);
  for (ElfW(Half) i = 0; i < info->dlpi_phnum && !id; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_NOTE) continue;
    const char* at = reinterpret_cast<const char*>(info->dlpi_addr + segment.p_vaddr);
    const char* end = at + segment.p_memsz;
    // Notes are padded to four bytes: header, name, description.
    auto padded = [](size_t n) { return (n + 3) & ~size_t{3}; };
    while (at + sizeof(ElfW(Nhdr)) <= end) {
      ElfW(Nhdr) note;
      std::memcpy(&note, at, sizeof note);
      const char* name = at + sizeof note;
      const char* desc = name + padded(note.n_namesz);
      if (desc + note.n_descsz > end) break;
      if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
        id.emplace(desc, note.n_descsz);
        break;
      }
      at = desc + padded(note.n_descsz);
    }
  }
  return 1;
}

}  // namespace

std::optional<std::string> buildId() {
  std::optional<std::string> id;
  dl_iterate_phdr(fromProgram, &id);
  return id;
}

}  // namespace base
