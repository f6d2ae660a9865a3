// SPDX-License-Identifier: Apache-2.0
#include "collect/lock_retry.hpp"

#include <algorithm>
#include <chrono>

namespace collect {

base::Duration lockRetryPause(base::Duration queryTimeout) {
  constexpr base::Duration kPause = std::chrono::seconds(1);
  return queryTimeout > base::Duration::zero() ? std::min(kPause, queryTimeout) : kPause;
}

void retryLockTimeouts(pg::Conn& c, const std::vector<CheckSql>& checks, ResultBudget& budget,
                       snapshot::Results& into, const std::function<void()>& pause) {
  std::vector<CheckSql> again;
  for (const CheckSql& check : checks) {
    auto it = into.find(check.name);
    if (it != into.end() && !it->second && it->second.error().code == kLockNotAvailable) again.push_back(check);
  }
  if (again.empty()) return;
  pause();
  runBatch(c, again, budget, into);
}

}  // namespace collect
