// SPDX-License-Identifier: Apache-2.0
#include <cstdio>
#include <string>
#include <vector>

#include "base/file.hpp"
#include "base/path.hpp"
#include "base/utf8.hpp"
#include "pgenv/environment.hpp"
#include "pgenv/pgpass.hpp"

namespace pgenv {
namespace {

constexpr std::size_t kMaxLine = 64 * 1024;

bool blank(std::string_view line) {
  while (!line.empty()) {
    base::DecodedRune d = base::decodeRune(line);
    if (!d.valid || !base::isSpace(d.rune)) return false;
    line.remove_prefix(d.size);
  }
  return true;
}

// Reads one line without its line feed; false at the end of the file or at
// a line too long to hold.
bool readLine(std::FILE* f, std::string& line) {
  line.clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(f)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (line.size() == kMaxLine) return false;
    line += static_cast<char>(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

bool matches(const std::string& field, const std::string& value) { return field == "*" || field == value; }

}  // namespace

std::vector<std::string> splitPgpass(std::string_view line) {
  std::vector<std::string> out;
  std::string cur;
  bool escaped = false;
  while (!line.empty()) {
    base::DecodedRune d = base::decodeRune(line);
    line.remove_prefix(d.size);
    if (escaped) {
      base::appendRune(cur, d.rune);
      escaped = false;
    } else if (d.rune == '\\') {
      escaped = true;
    } else if (d.rune == ':' && out.size() < 4) {
      out.push_back(std::move(cur));
      cur.clear();
    } else {
      base::appendRune(cur, d.rune);
    }
  }
  out.push_back(std::move(cur));
  return out;
}

std::string pgpassLookup(const pg::ConnConfig& cfg) {
  std::string path = envOr("PGPASSFILE", "");
  if (path.empty()) {
    std::string home = envOr("HOME", "");
    if (home.empty()) return "";
    path = base::joinPath(home, ".pgpass");
  }
  base::FilePtr f(std::fopen(path.c_str(), "re"));
  if (!f) return "";
  const std::string host = cfg.usesUnixSocket() ? "localhost" : cfg.host;
  std::string line;
  while (readLine(f.get(), line)) {
    if (line.starts_with('#') || blank(line)) continue;
    auto fs = splitPgpass(line);
    if (fs.size() == 5 && matches(fs[0], host) && matches(fs[1], cfg.port) && matches(fs[2], cfg.database) &&
        matches(fs[3], cfg.user)) {
      return fs[4];
    }
  }
  return "";
}

}  // namespace pgenv
