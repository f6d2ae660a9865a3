// SPDX-License-Identifier: Apache-2.0
// The password file: the input is the whole file, looked up through
// PGPASSFILE for fixed settings, and each of its lines is split on its own.
// Splitting must invert escaping: fields written back with "\" before every
// "\" and ":" and joined by ":" split into the same fields again.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pgenv/pgpass.hpp"

namespace {

// The file the lookup reads: one in-memory file, rewritten for every input.
int passFile() {
  static int fd = [] {
    int f = memfd_create("pgpass", MFD_CLOEXEC);
    if (f < 0) {
      std::perror("memfd_create");
      std::abort();
    }
    setenv("PGPASSFILE", ("/proc/self/fd/" + std::to_string(f)).c_str(), 1);
    return f;
  }();
  return fd;
}

std::string escape(const std::string& field) {
  std::string out;
  for (char c : field) {
    if (c == '\\' || c == ':') out += '\\';
    out += c;
  }
  return out;
}

void checkRoundTrip(std::string_view line) {
  std::vector<std::string> fields = pgenv::splitPgpass(line);
  std::string joined;
  for (size_t i = 0; i < fields.size(); ++i) joined += (i ? ":" : "") + escape(fields[i]);
  if (pgenv::splitPgpass(joined) != fields) {
    std::fprintf(stderr, "fields of \"%.*s\" do not survive escaping\n", static_cast<int>(line.size()), line.data());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view file(reinterpret_cast<const char*>(data), size);
  int fd = passFile();
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  pg::ConnConfig cfg;
  cfg.host = "/tmp";
  cfg.port = "5432";
  cfg.database = "db";
  cfg.user = "fuzz";
  (void)pgenv::pgpassLookup(cfg);
  cfg.host = "db.example.com";
  (void)pgenv::pgpassLookup(cfg);

  for (size_t start = 0; start <= file.size();) {
    size_t end = file.find('\n', start);
    if (end == std::string_view::npos) end = file.size();
    checkRoundTrip(file.substr(start, end - start));
    start = end + 1;
  }
  return 0;
}
