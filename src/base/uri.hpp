// SPDX-License-Identifier: Apache-2.0
#pragma once
// A parser for absolute URIs of the form scheme://userinfo@host:port/path?query#fragment
// (RFC 3986 syntax): user information before the last "@" of the authority,
// user name and password separated at the first ":", an IPv6 host in
// brackets, percent-escapes decoded in user name, password, host and path.
// Error texts name the fault and show the text with any password replaced by
// "xxxxx".
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"

namespace base {

struct Uri {
  std::string scheme;    // lower case
  bool hasUser = false;  // the authority has user information
  std::string user;
  bool hasPassword = false;  // the user information has a ":"
  std::string password;
  std::string host;  // without brackets and port
  std::string port;  // digits, possibly empty
  std::string path;
  std::string rawQuery;  // after "?", undecoded; the fragment is dropped
};

Expected<Uri> parseUri(std::string_view text);

// The pairs of a query in order, form-decoded ("+" is a blank). Pairs holding
// ";" or a malformed escape are skipped; a pair without "=" has an empty value.
std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view rawQuery);

// The value of the first pair named key.
std::optional<std::string> queryValue(std::string_view rawQuery, std::string_view key);

}  // namespace base
