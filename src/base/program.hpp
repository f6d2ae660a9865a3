#pragma once
// The program's identity: in the version line, the usage banner, fatal
// messages, the snapshot's file name and collector field, the session's
// application_name and the upload's User-Agent.
#include <string_view>

namespace base {

inline constexpr std::string_view kProgramName = "brivane-ostrel";
inline constexpr std::string_view kVersion = "1.0.0";

}  // namespace base
