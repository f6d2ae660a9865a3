// SPDX-License-Identifier: Apache-2.0
#pragma once
// Writing what the inspector made (a page, a findings document, metrics)
// to the file an option names.
#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace inspect {

// Writes bytes to path whole or not at all, as base::writeFileAtomic does,
// so that a reader that polls the file (node_exporter) never sees half of
// it; the file gets mode: 0600 for its owner alone, 0644 for a file that a
// service running as another user reads.
base::Expected<void> writeReportFile(const std::string& path, std::string_view bytes, mode_t mode);

}  // namespace inspect
