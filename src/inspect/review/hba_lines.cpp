// SPDX-License-Identifier: Apache-2.0
#include "inspect/review/hba_lines.hpp"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace inspect {
namespace {

// Splits at every comma and keeps empty pieces, so an empty list gives one empty item; the pieces
// are views into the caller's text.
std::vector<std::string_view> items(std::string_view list) {
  std::vector<std::string_view> out;
  for (;;) {
    size_t comma = list.find(',');
    out.push_back(list.substr(0, comma));
    if (comma == std::string_view::npos) return out;
    list.remove_prefix(comma + 1);
  }
}

bool contains(const std::vector<std::string_view>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// "all" takes every database but replication, which only names itself.
bool databasesCovered(std::string_view earlier, std::string_view later) {
  auto e = items(earlier);
  for (std::string_view d : items(later)) {
    // Names match as plain text, so "all" in the later line is covered only by "all" in the
    // earlier one.
    if (contains(e, d)) continue;
    if (d == "replication" || !contains(e, "all")) return false;
  }
  return true;
}

bool usersCovered(std::string_view earlier, std::string_view later) {
  auto e = items(earlier);
  if (contains(e, "all")) return true;
  auto l = items(later);
  return std::all_of(l.begin(), l.end(), [&](std::string_view u) { return contains(e, u); });
}

// An IP network: its family, address bytes and prefix length.
struct Network {
  int family;
  std::array<unsigned char, 16> bytes{};
  int prefix;
};

std::optional<Network> network(std::string_view address, std::string_view netmask) {
  Network n{address.find(':') == std::string_view::npos ? AF_INET : AF_INET6, {}, 0};
  unsigned char mask[16] = {};
  std::string a(address), m(netmask);
  if (::inet_pton(n.family, a.c_str(), n.bytes.data()) != 1 || ::inet_pton(n.family, m.c_str(), mask) != 1) {
    return std::nullopt;
  }
  size_t bits = n.family == AF_INET ? 32 : 128;
  bool ended = false;
  for (size_t i = 0; i < bits; ++i) {
    bool one = (mask[i / 8] >> (7 - i % 8)) & 1;
    if (one && ended) return std::nullopt;  // not contiguous
    if (one) ++n.prefix;
    ended = ended || !one;
  }
  return n;
}

bool addressCovered(const HbaLine& earlier, const HbaLine& later) {
  if (earlier.address == "all") return true;
  // Equal text settles what network() cannot parse, such as the same host name on both lines.
  if (earlier.address == later.address && earlier.netmask == later.netmask) return true;
  auto e = network(earlier.address, earlier.netmask), l = network(later.address, later.netmask);
  if (!e || !l || e->family != l->family || e->prefix > l->prefix) return false;
  for (int i = 0; i < e->prefix; ++i) {
    unsigned bit = 0x80u >> (i % 8);
    if ((e->bytes[static_cast<size_t>(i / 8)] & bit) != (l->bytes[static_cast<size_t>(i / 8)] & bit)) return false;
  }
  return true;
}

// host takes connections with and without TLS or GSSAPI encryption; the
// other host types take one kind of them.
bool typeCovered(std::string_view earlier, std::string_view later) {
  if (earlier == later) return true;
  return earlier == "host" && later.starts_with("host");
}

}  // namespace

std::string addressText(const HbaLine& line) {
  if (line.address.empty() || line.address == "all") return "any address";
  if (line.netmask.empty()) return std::string(line.address);
  auto n = network(line.address, line.netmask);
  return std::string(line.address) + "/" + (n ? std::to_string(n->prefix) : std::string(line.netmask));
}

bool fromOwnMachine(const HbaLine& line) {
  if (line.type == "local" || line.address == "samehost") return true;
  auto n = network(line.address, line.netmask);
  if (!n) return false;
  if (n->family == AF_INET) return n->prefix >= 8 && n->bytes[0] == 127;
  static constexpr std::array<unsigned char, 16> kLoopback6 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return n->prefix == 128 && n->bytes == kLoopback6;
}

bool shadows(const HbaLine& earlier, const HbaLine& later) {
  if (!typeCovered(earlier.type, later.type)) return false;
  if (!databasesCovered(earlier.database, later.database) || !usersCovered(earlier.users, later.users)) return false;
  // A local line has no address to compare, and typeCovered has already made sure that the earlier
  // line is local too.
  return later.type == "local" || addressCovered(earlier, later);
}

}  // namespace inspect
