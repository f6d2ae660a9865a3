// SPDX-License-Identifier: Apache-2.0
#pragma once
// A second try for the checks that gave up waiting for a lock, such as one
// that another session's ALTER TABLE or VACUUM FULL holds for a moment.
#include <functional>
#include <string_view>
#include <vector>

#include "base/duration.hpp"
#include "collect/batch.hpp"
#include "pg/conn.hpp"
#include "snapshot/snapshot.hpp"

namespace collect {

// The SQLSTATE of a statement cancelled by the session's lock timeout.
inline constexpr std::string_view kLockNotAvailable = "55P03";

// How long to wait before the second try: a second, or the statement timeout
// when that is shorter.
base::Duration lockRetryPause(base::Duration queryTimeout);

// Runs once more, as one batch after pause(), every one of checks whose
// outcome in into is a lock timeout; the new outcome replaces the old. Nothing
// is paused or run when no check timed out on a lock.
void retryLockTimeouts(pg::Conn& c, const std::vector<CheckSql>& checks, ResultBudget& budget,
                       snapshot::Results& into, const std::function<void()>& pause);

}  // namespace collect
