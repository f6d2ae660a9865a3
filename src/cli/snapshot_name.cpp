// SPDX-License-Identifier: Apache-2.0
#include "cli/snapshot_name.hpp"

#include "base/program.hpp"

namespace cli {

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

std::string snapshotFileName(const std::string& host, const std::tm& t, int n) {
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &t);
  std::string suffix = n > 1 ? "-" + std::to_string(n) : "";
  return std::string(base::kProgramName) + "-" + safeName(host) + "-" + stamp + suffix + ".json";
}

}  // namespace cli
