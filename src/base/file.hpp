#pragma once
// File-system operations whose errors read like the platform's: the
// operation, the path and the reason ("open out/x.json: permission denied").
#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace base {

// "op path: reason" for the errno value err.
Error pathError(std::string_view op, std::string_view path, int err);

// Creates dir and any missing parents with mode perm (less the umask); an
// existing directory is fine.
Status mkdirAll(const std::string& dir, mode_t perm);

// Writes bytes to path so that the file appears whole or not at all: a
// temporary file beside it (mode 0600) is written, synced and renamed into
// place, and the directory is synced. On an error nothing is left behind, nor
// when SIGINT, SIGTERM or SIGHUP ends the process during the write (the
// process then dies by that signal, as it would have otherwise).
Status writeFileAtomic(const std::string& path, std::string_view bytes);

}  // namespace base
