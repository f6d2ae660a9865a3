// SPDX-License-Identifier: Apache-2.0
#pragma once
// Lines of pg_hba.conf as the server parsed them: whether a line only
// ever sees connections from the server's own machine, and whether an
// earlier line takes every connection a later one would match.
#include <string>
#include <string_view>

namespace inspect {

struct HbaLine {
  std::string_view type;      // local, host, hostssl, hostnossl, hostgssenc, hostnogssenc
  std::string_view database;  // names and key words, joined by commas
  std::string_view users;
  std::string_view address;   // all, samehost, samenet, a host name or an IP address; empty for local
  std::string_view netmask;   // of an IP address
};

// Connections this line matches come from the server's machine: a Unix
// socket, a loopback address (127.0.0.0/8, ::1) or samehost.
bool fromOwnMachine(const HbaLine& line);

// The line's address as pg_hba.conf is usually written: "10.0.0.0/8", or
// the address and its mask where the mask is not a prefix; "any address"
// for all.
std::string addressText(const HbaLine& line);

// The earlier line matches every connection the later one matches, so the
// later one is never used. Only what can be told from the lines counts:
// host names, include files and group membership are taken for no overlap.
bool shadows(const HbaLine& earlier, const HbaLine& later);

}  // namespace inspect
