// SPDX-License-Identifier: Apache-2.0
#pragma once
// A small gzip file inflated whole at once (libdeflate), several times
// faster than the stream (base/gunzip) that everything else goes through.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace inspect {

// The text of gz, one gzip stream that inflates to at most limit bytes;
// none for anything else (several streams, bytes after it, damage), which
// the stream then reads and names.
std::optional<std::string> gunzipWhole(std::string_view gz, size_t limit);

}  // namespace inspect
