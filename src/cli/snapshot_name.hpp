// SPDX-License-Identifier: Apache-2.0
#pragma once
// The snapshot file's name.
#include <ctime>
#include <string>
#include <string_view>

namespace cli {

// Runs of characters other than A-Z a-z 0-9 . _ - become one "_"; "_" at
// either end is dropped.
std::string safeName(std::string_view s);

// "brivane-ostrel-<safe host>-<YYYY-MM-DD-hhmmss>.json" for the local time t;
// the n-th choice (n > 1), for when the names before it are taken, ends in
// "-<n>.json".
std::string snapshotFileName(const std::string& host, const std::tm& t, int n = 1);

}  // namespace cli
