#include "cmd/conn.hpp"

#include <glob.h>
#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>

#include "base/quote.hpp"

namespace cmd {

std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

std::string currentUser() {
  const passwd* pw = ::getpwuid(::getuid());
  return pw && pw->pw_name && *pw->pw_name ? pw->pw_name : "postgres";
}

std::string defaultHost(const std::vector<std::string>& dirs) {
  for (const std::string& dir : dirs) {
    glob_t g{};
    bool found = ::glob((dir + "/.s.PGSQL.*").c_str(), 0, nullptr, &g) == 0 && g.gl_pathc > 0;
    ::globfree(&g);
    if (found) return dir;
  }
  return "localhost";
}

namespace {

constexpr std::size_t kMaxSizeText = 1024;

// Written out rather than \s and \d so that only these bytes count.
const std::regex& sizePattern() {
  static const std::regex re(R"(^[ \t\n\f\r]*([0-9.]+)[ \t\n\f\r]*(b|kb|mb|gb|tb|k|m|g|t)?[ \t\n\f\r]*$)",
                             std::regex::ECMAScript | std::regex::icase);
  return re;
}

double unitFactor(std::string unit) {
  for (char& c : unit) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (unit == "b") return 1;
  if (unit == "k" || unit == "kb") return 1024;
  if (unit == "m" || unit == "mb") return 1048576;
  if (unit == "t" || unit == "tb") return 1099511627776.0;
  return 1073741824;  // g, gb or none
}

}  // namespace

base::Expected<int64_t> parseSize(std::string_view text) {
  const std::string s(text);
  auto bad = [&] { return base::fail("cannot parse " + base::quote(text) + " (use e.g. 32GB)"); };
  // The regex engine recurses per character: a text far longer than any
  // size is refused before it can exhaust the stack.
  std::smatch m;
  if (s.size() > kMaxSizeText || !std::regex_match(s, m, sizePattern())) return bad();
  const std::string number = m[1].str();
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(number.c_str(), &end);
  if (end != number.c_str() + number.size() || (errno == ERANGE && std::isinf(v))) return bad();
  double bytes = v * unitFactor(m[2].str());
  // 2^63 itself does not fit.
  if (!(bytes < 9223372036854775808.0)) return base::fail(base::quote(text) + " is too large");
  return static_cast<int64_t>(bytes);
}

std::string safeName(std::string_view s) {
  std::string out;
  bool inRun = false;
  for (char c : s) {
    bool keep =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (keep) {
      out += c;
    } else if (!inRun) {
      out += '_';
    }
    inRun = !keep;
  }
  auto first = out.find_first_not_of('_');
  if (first == std::string::npos) return "";
  return out.substr(first, out.find_last_not_of('_') - first + 1);
}

std::string sizeText(int64_t n) {
  char buf[64];
  if (n <= 1048576) {
    std::snprintf(buf, sizeof buf, "%lld kB", static_cast<long long>(n / 1024));
  } else {
    std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(n) / 1048576);
  }
  return buf;
}

}  // namespace cmd
