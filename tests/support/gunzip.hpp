// SPDX-License-Identifier: Apache-2.0
#pragma once
// Reading gzip in tests.
#include <optional>
#include <string>
#include <string_view>

namespace testsupport {

// The content of exactly one gzip stream; none if the data is anything else
// (not gzip, cut off, or followed by more bytes).
std::optional<std::string> gunzip(std::string_view gz);

}  // namespace testsupport
