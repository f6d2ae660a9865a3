// SPDX-License-Identifier: Apache-2.0
// The connection service file: the input is the whole file, read through
// PGSERVICEFILE for a few service names. An error never shows the file's
// text (a line may hold a password): it is one of two fixed shapes that name
// only the service, the files and a line number. Every setting found is a
// piece of the input.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>

#include "pgenv/service_file.hpp"

namespace {

// The file the lookup reads: one in-memory file, rewritten for every input.
std::string serviceFile() {
  static std::string path = [] {
    int f = memfd_create("pg_service.conf", MFD_CLOEXEC);
    if (f < 0) {
      std::perror("memfd_create");
      std::abort();
    }
    std::string p = "/proc/self/fd/" + std::to_string(f);
    setenv("PGSERVICEFILE", p.c_str(), 1);
    setenv("PGSYSCONFDIR", "/nonexistent", 1);
    return p;
  }();
  return path;
}

void fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "%s: \"%.*s\"\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view file(reinterpret_cast<const char*>(data), size);
  const std::string path = serviceFile();
  int fd = std::stoi(path.substr(path.rfind('/') + 1));
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  static const std::regex errorShape("service \"(db1|db 2|)\" not found in " + path +
                                     ", /nonexistent/pg_service.conf|syntax error in service file \"" + path +
                                     "\", line [1-9][0-9]*|" + path + ": larger than 1 MiB, more than a file of settings holds");
  for (const char* name : {"db1", "db 2", ""}) {
    auto found = pgenv::lookupService(name);
    if (!found) {
      if (!std::regex_match(found.error().text(), errorShape)) fail("unexpected error", found.error().text());
      continue;
    }
    for (const auto& [key, value] : *found) {
      if (file.find(key + "=" + value) == std::string_view::npos) fail("setting not in the file", key);
    }
  }
  return 0;
}
