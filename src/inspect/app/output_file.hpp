// SPDX-License-Identifier: Apache-2.0
#pragma once
// Where -o and -html write. A regular file, or none yet, is replaced whole
// (base::AtomicFileWriter); a character device or a FIFO, reached directly
// or through symbolic links (/dev/null, /dev/stdout), is written to as it
// stands, since replacing it would put a regular file in its place; anything
// else, a symbolic link to a file or a directory among them, is refused.
#include <sys/types.h>

#include <functional>
#include <string>

#include "base/error.hpp"
#include "inspect/text/page_out.hpp"

namespace inspect {

// Writes the pieces that write hands on to path; the file's mode, where one
// is made, is mode.
base::Expected<void> writeOutputFile(const std::string& path, mode_t mode, const std::function<void(const PageSink&)>& write);

}  // namespace inspect
