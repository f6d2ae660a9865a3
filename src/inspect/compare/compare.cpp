// SPDX-License-Identifier: Apache-2.0
#include "inspect/compare/compare.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "base/quote.hpp"
#include "inspect/facts/growth.hpp"
#include "inspect/facts/timestamps.hpp"

namespace inspect {
namespace {

constexpr size_t kStatements = 10;
constexpr size_t kTables = 10;

// How much a counter grew; none when it is not in both.
std::optional<int64_t> grew(std::optional<int64_t> before, std::optional<int64_t> after) {
  int64_t d;
  if (!before || !after || __builtin_sub_overflow(*after, *before, &d)) return std::nullopt;
  return d;
}

bool wentBack(std::initializer_list<std::optional<int64_t>> deltas) {
  return std::any_of(deltas.begin(), deltas.end(), [](std::optional<int64_t> d) { return d && *d < 0; });
}

template <class T>
const T* named(const std::vector<T>& list, const std::string& name, std::string T::*key) {
  auto it = std::find_if(list.begin(), list.end(), [&](const T& x) { return x.*key == name; });
  return it == list.end() ? nullptr : &*it;
}

class Comparer {
 public:
  explicit Comparer(Comparison& c) : c_(c), older_(*c.older), newer_(*c.newer), seconds_(static_cast<double>(c.seconds)) {}

  void run() {
    findings();
    databaseRates();
    serverCounters();
    statements();
    growth();
    settings();
  }

 private:
  // Why counters that went back did: a restart lost them, or someone reset them.
  std::string wentBackReason() const {
    return c_.restarted ? "counters started again: the server restarted at " + newer_.started
                        : "counters went back: the statistics were reset";
  }

  using Key = std::tuple<checks::Id, std::string_view, std::string_view>;  // check, database, object

  // The top statements are no fault, only the list of the moment: they
  // have a section of their own, by their time in the interval.
  static std::map<Key, std::vector<const FindingRow*>> byObject(const Summary& s) {
    std::map<Key, std::vector<const FindingRow*>> out;
    for (const FindingRow& f : s.findings) {
      if (f.check != checks::Id::TopQueries) out[{f.check, f.database, f.object}].push_back(&f);
    }
    return out;
  }

  void findings() {
    auto before = byObject(older_), after = byObject(newer_);
    std::set<Key> keys;
    for (const auto& [key, rows] : before) keys.insert(key);
    for (const auto& [key, rows] : after) keys.insert(key);
    std::set<checks::Id> uncompared;
    for (const Key& key : keys) {
      auto [check, database, object] = key;
      std::pair<std::string, checks::Id> where{std::string(database), check};
      if (!older_.collected.contains(where) || !newer_.collected.contains(where)) {
        uncompared.insert(check);
        continue;
      }
      pair(before[key], after[key]);
    }
    for (checks::Id id : uncompared) c_.uncomparedChecks.emplace_back(checks::name(id));
    auto rank = [](const FindingChange& f) {
      Severity s = f.after.value_or(f.before.value_or(Severity::Information));
      if (f.change == Change::Better) s = *f.before;
      return std::tuple(f.change, s, f.check, std::string_view(f.object));
    };
    std::stable_sort(c_.findings.begin(), c_.findings.end(),
                     [&](const FindingChange& a, const FindingChange& b) { return rank(a) < rank(b); });
  }

  // The rows of one object in both snapshots, paired: alike ones drop out,
  // then rows of one grade with other notes pair up, then the rest in order,
  // as a change of grade; what is left came or went.
  void pair(std::vector<const FindingRow*> before, std::vector<const FindingRow*> after) {
    auto take = [&](auto match, auto add) {
      for (auto b = before.begin(); b != before.end();) {
        auto a = std::find_if(after.begin(), after.end(), [&](const FindingRow* x) { return match(**b, *x); });
        if (a == after.end()) {
          ++b;
          continue;
        }
        add(*b, *a);
        after.erase(a);
        b = before.erase(b);
      }
    };
    take([](const FindingRow& b, const FindingRow& a) { return b.severity == a.severity && b.note == a.note; },
         [](const FindingRow*, const FindingRow*) {});
    take([](const FindingRow& b, const FindingRow& a) { return b.severity == a.severity; },
         [&](const FindingRow* b, const FindingRow* a) { add(Change::Changed, b, a); });
    take([](const FindingRow&, const FindingRow&) { return true; }, [&](const FindingRow* b, const FindingRow* a) {
      add(a->severity < b->severity ? Change::Worse : Change::Better, b, a);
    });
    for (const FindingRow* b : before) add(Change::Gone, b, nullptr);
    for (const FindingRow* a : after) add(Change::New, nullptr, a);
  }

  void add(Change change, const FindingRow* b, const FindingRow* a) {
    const FindingRow& any = a ? *a : *b;
    FindingChange f{change, any.check, any.object, {}, {}, {}, {}};
    if (b) f.before = b->severity, f.noteBefore = b->note;
    if (a) f.after = a->severity, f.noteAfter = a->note;
    c_.findings.push_back(std::move(f));
  }

  void databaseRates() {
    for (const DatabaseActivity& n : newer_.activity) {
      const DatabaseActivity* o = named(older_.activity, n.database, &DatabaseActivity::database);
      if (!o) continue;
      DatabaseRates& r = c_.rates.emplace_back();
      r.database = n.database;
      std::array<std::optional<int64_t>, kCounters> d;
      for (size_t i = 0; i < kCounters; ++i) d[i] = grew(o->counters[i], n.counters[i]);
      if (o->statsReset != n.statsReset) {
        r.reset = n.statsReset == "never" ? "the statistics were reset" : "statistics reset on " + n.statsReset;
        continue;
      }
      if (std::any_of(d.begin(), d.end(), [](std::optional<int64_t> x) { return x && *x < 0; })) {
        r.reset = wentBackReason();
        continue;
      }
      auto at = [&](Counter c) { return d[static_cast<size_t>(c)]; };
      auto perSecond = [&](Counter c) -> std::optional<double> {
        if (!at(c)) return std::nullopt;
        return static_cast<double>(*at(c)) / seconds_;
      };
      auto perHour = [&](Counter c) -> std::optional<double> {
        if (!at(c)) return std::nullopt;
        return c_.perHour(static_cast<double>(*at(c)));
      };
      // In double: the two counters may add up past int64.
      auto share = [&](Counter part, Counter other) -> std::optional<double> {
        if (!at(part) || !at(other)) return std::nullopt;
        double p = static_cast<double>(*at(part)), all = p + static_cast<double>(*at(other));
        if (all == 0) return std::nullopt;
        return p / all;
      };
      r.commitsPerSecond = perSecond(Counter::Commits);
      r.rollbacksPerSecond = perSecond(Counter::Rollbacks);
      r.rollbackShare = share(Counter::Rollbacks, Counter::Commits);
      r.deadlocks = at(Counter::Deadlocks);
      r.deadlocksPerHour = perHour(Counter::Deadlocks);
      r.tempFilesPerHour = perHour(Counter::TempFiles);
      r.tempBytesPerHour = perHour(Counter::TempBytes);
      r.hitRatio = share(Counter::BlocksHit, Counter::BlocksRead);
    }
  }

  void serverCounters() {
    if (older_.checkpoints && newer_.checkpoints) {
      const CheckpointCounts &o = *older_.checkpoints, &n = *newer_.checkpoints;
      CheckpointsInInterval& in = c_.checkpoints.emplace();
      auto timed = grew(o.timed, n.timed), requested = grew(o.requested, n.requested);
      if (o.since != n.since) {
        in.reset = "statistics reset at " + n.since;
      } else if (wentBack({timed, requested})) {
        in.reset = wentBackReason();
      } else {
        in.timed = timed;
        in.requested = requested;
      }
    }
    if (older_.archive && newer_.archive) {
      ArchivingInInterval& in = c_.archive.emplace();
      auto archived = grew(older_.archive->archived, newer_.archive->archived);
      auto failed = grew(older_.archive->failed, newer_.archive->failed);
      if (wentBack({archived, failed})) {
        in.reset = wentBackReason();
      } else {
        in.archived = archived;
        in.failed = failed;
      }
    }
  }

  void statements() {
    auto unmatched = [](const Summary& s) -> std::string_view {
      if (!s.statements) return "holds no statements of pg_stat_statements";
      return s.noQueryText ? "was taken without statement texts (-no-query-text)" : "";
    };
    for (const Summary* s : {&older_, &newer_}) {
      if (std::string_view why = unmatched(*s); !why.empty()) {
        c_.statementsUnmatched = std::string("the ") + (s == &older_ ? "older" : "newer") + " snapshot " + std::string(why);
        return;
      }
    }
    for (const StatementTotals& n : *newer_.statements) {
      auto o = std::find_if(older_.statements->begin(), older_.statements->end(), [&](const StatementTotals& x) {
        return x.database == n.database && x.query == n.query;
      });
      if (o == older_.statements->end()) {
        c_.statements.push_back({n.database, n.query, n.calls, n.totalMs, true});
        continue;
      }
      int64_t calls;
      double totalMs = n.totalMs - o->totalMs;
      if (__builtin_sub_overflow(n.calls, o->calls, &calls) || !std::isfinite(totalMs)) continue;
      if (calls < 0 || totalMs < 0) {
        ++c_.statementsReset;
      } else if (calls > 0 || totalMs > 0) {
        c_.statements.push_back({n.database, n.query, calls, totalMs, false});
      }
    }
    std::stable_sort(c_.statements.begin(), c_.statements.end(),
                     [](const StatementChange& a, const StatementChange& b) { return a.totalMs > b.totalMs; });
    if (c_.statements.size() > kStatements) c_.statements.resize(kStatements);
  }

  // The readings of names in both snapshots, as growth per day.
  std::vector<Growth> growths(const std::vector<Reading>& before, const std::vector<Reading>& after) const {
    std::vector<Growth> out;
    for (const Reading& a : after) {
      const Reading* b = named(before, a.name, &Reading::name);
      if (!b) continue;
      out.push_back({a.name, b->value, a.value, growthPerDay(b->value, a.value, seconds_)});
    }
    std::stable_sort(out.begin(), out.end(), [](const Growth& x, const Growth& y) { return x.after > y.after; });
    return out;
  }

  // Days until value, growing perDay, reaches mark.
  Projection project(int64_t value, int64_t mark, double perDay) const {
    if (!c_.projects || perDay <= 0 || value >= mark) return std::nullopt;
    return daysToReach(value, mark, perDay);
  }

  void growth() {
    c_.databaseSizes = growths(older_.databaseSizes, newer_.databaseSizes);
    c_.tableSizes = growths(older_.tableSizes, newer_.tableSizes);
    if (c_.tableSizes.size() > kTables) c_.tableSizes.resize(kTables);
    for (Growth& g : growths(older_.xidAges, newer_.xidAges)) {
      auto freeze = newer_.freezeMaxAge;
      XidGrowth x{g, freeze, freeze && g.after >= *freeze, {}, project(g.after, kXidStopLimit, g.perDay)};
      if (freeze) x.toFreezeMaxAge = project(g.after, *freeze, g.perDay);
      c_.xids.push_back(std::move(x));
    }
    for (const SequenceReading& n : newer_.sequences) {
      const SequenceReading* o = named(older_.sequences, n.name, &SequenceReading::name);
      if (!o) continue;
      Growth g{n.name, o->lastValue, n.lastValue, growthPerDay(o->lastValue, n.lastValue, seconds_)};
      c_.sequences.push_back({g, n.limit, n.limitByColumn, n.columnType, project(n.lastValue, n.limit, g.perDay)});
    }
    // The nearest to running out first.
    auto used = [](const SequenceGrowth& s) { return static_cast<double>(s.value.after) / static_cast<double>(s.limit); };
    std::stable_sort(c_.sequences.begin(), c_.sequences.end(),
                     [&](const SequenceGrowth& a, const SequenceGrowth& b) { return used(a) > used(b); });
  }

  void settings() {
    auto b = older_.settings.begin(), a = newer_.settings.begin();
    while (b != older_.settings.end() || a != newer_.settings.end()) {
      if (a == newer_.settings.end() || (b != older_.settings.end() && b->name < a->name)) {
        c_.settings.push_back({b->name, b->value, std::nullopt, ""});
        ++b;
      } else if (b == older_.settings.end() || a->name < b->name) {
        c_.settings.push_back({a->name, std::nullopt, a->value, a->source});
        ++a;
      } else {
        if (a->value != b->value) c_.settings.push_back({a->name, b->value, a->value, a->source});
        ++a, ++b;
      }
    }
    std::set_difference(newer_.databases.begin(), newer_.databases.end(), older_.databases.begin(), older_.databases.end(),
                        std::back_inserter(c_.databasesAppeared));
    std::set_difference(older_.databases.begin(), older_.databases.end(), newer_.databases.begin(), newer_.databases.end(),
                        std::back_inserter(c_.databasesGone));
  }

  Comparison& c_;
  const Summary& older_;
  const Summary& newer_;
  double seconds_;
};

}  // namespace

base::Expected<Comparison> compare(const Summary& a, const Summary& b, bool force) {
  for (const Summary* s : {&a, &b}) {
    if (!s->takenAt) {
      return base::fail(s->label + ": the time the snapshot was taken cannot be read: " + base::quoteShort(s->collectedAt));
    }
  }
  if (*a.takenAt == *b.takenAt) {
    return base::fail(a.label + " and " + b.label + " were taken at the same time (" + a.collectedAt + "): nothing to compare");
  }
  bool same = sameServer(a.identity, b.identity);
  if (!same && !force) {
    return base::fail(a.label + " and " + b.label + " are snapshots of different servers: " + a.label + " of " +
                      describe(a.identity) + ", " + b.label + " of " + describe(b.identity) +
                      " (-force compares them anyway)");
  }
  bool swapped = *a.takenAt > *b.takenAt;
  const Summary& older = swapped ? b : a;
  const Summary& newer = swapped ? a : b;
  Comparison c{};
  c.older = &older;
  c.newer = &newer;
  c.givenNewestFirst = swapped;
  c.seconds = *newer.takenAt - *older.takenAt;
  c.projects = c.seconds >= kProjectionMinSeconds;
  c.sameServer = same;
  c.restarted = !older.started.empty() && !newer.started.empty() && older.started != newer.started;
  Comparer(c).run();
  return c;
}

}  // namespace inspect
