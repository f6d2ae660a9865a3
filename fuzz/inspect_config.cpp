// SPDX-License-Identifier: Apache-2.0
// The inspector's configuration file, read as -config reads it: the input is
// the whole file. Checks:
// - an error names the file and a line the file has, and quotes no more
//   than a short piece of it, however long its lines;
// - the file read from disk and its text read in memory give the same
//   configuration, or the same error;
// - the reason of every acknowledgement read stands in the file, and its
//   date, when it has one, reads YYYY-MM-DD.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "inspect/review/config.hpp"

namespace {

[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(std::min<size_t>(detail.size(), 2000)), detail.data());
  std::abort();
}

// The file -config names: one in-memory file, rewritten for every input;
// the default files are kept out of reach.
const std::string& configFile() {
  static const std::string path = [] {
    int f = memfd_create("inspect.conf", MFD_CLOEXEC);
    if (f < 0) {
      std::perror("memfd_create");
      std::abort();
    }
    setenv("HOME", "/nonexistent", 1);
    setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
    return "/proc/self/fd/" + std::to_string(f);
  }();
  return path;
}

// The longest a message may be past "FILE:LINE: ": the longest fixed text
// with a short quoted piece of the file in it.
constexpr size_t kLongestMessage = 600;

std::string outcome(const base::Expected<inspect::Config>& c) {
  if (!c) return "error: " + c.error().text();
  std::string out;
  for (const auto& a : c->acknowledgements) out += a.pattern + "|" + a.reason + "|" + a.until + "|" + a.origin + "\n";
  for (double value : c->thresholds) out += std::to_string(value) + "\n";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string& path = configFile();
  int fd = std::stoi(path.substr(path.rfind('/') + 1));
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();

  auto loaded = inspect::loadConfig(path);
  inspect::Config inMemory;
  auto read = inspect::readConfigText(text, path, inMemory);
  std::string fromText = read ? outcome(inMemory) : "error: " + read.error().text();
  if (read) inMemory.files.clear();
  if (outcome(loaded) != fromText) fail("the file and its text read otherwise", outcome(loaded) + "\ntext: " + fromText);

  if (!loaded) {
    const std::string& e = loaded.error().text();
    if (!e.starts_with(path + ":")) fail("an error without the file", e);
    size_t colon = e.find(':', path.size() + 1);
    std::string number = e.substr(path.size() + 1, colon == std::string::npos ? 0 : colon - path.size() - 1);
    if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos) {
      fail("an error without a line", e);
    }
    size_t line = std::stoul(number);
    size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (line < 1 || line > lines) fail("an error on a line the file lacks", e);
    if (e.size() - colon > kLongestMessage) fail("an error that quotes too much", e);
    return 0;
  }
  for (const inspect::Acknowledgement& a : loaded->acknowledgements) {
    if (!a.until.empty() && (a.until.size() != 10 || a.until[4] != '-' || a.until[7] != '-')) fail("a date not YYYY-MM-DD", a.until);
    if (text.find(a.reason) == std::string_view::npos) fail("a reason not in the file", a.reason);
  }
  return 0;
}
