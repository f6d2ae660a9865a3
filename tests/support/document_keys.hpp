// SPDX-License-Identifier: Apache-2.0
#pragma once
// The members of a snapshot document, in the order they are written, as
// the tests expect them.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace testsupport {

// Every member the root object can have; "client" and "email" only when set.
inline const std::vector<std::string> kRootKeys = {"format", "collector", "collected_at", "host", "client",
                                                   "email",  "options",   "meta",         "cluster", "databases"};
// The root members of a run without a client name and an e-mail address.
inline const std::vector<std::string> kRootKeysBare = {"format",  "collector", "collected_at", "host",
                                                       "options", "meta",      "cluster",      "databases"};

// The member names of a JSON object, in order.
inline std::vector<std::string> keysOf(const nlohmann::ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : object.items()) keys.push_back(k);
  return keys;
}

}  // namespace testsupport
