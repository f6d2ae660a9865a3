// SPDX-License-Identifier: Apache-2.0
#include "inspect/review/findings.hpp"

#include <algorithm>
#include <array>
#include <ctime>
#include <map>
#include <unordered_set>
#include <utility>

#include "inspect/read/check_rows.hpp"
#include "inspect/review/judges.hpp"
#include "inspect/review/sql_text.hpp"
#include "inspect/text/numbers.hpp"

namespace inspect {
namespace {

using enum Severity;

Severity lowered(Severity s) { return s == Information ? Information : static_cast<Severity>(static_cast<int>(s) + 1); }

class Reviewer {
 public:
  Reviewer(const Document& doc, const Config& config, std::string_view today)
      : doc_(doc), config_(config), today_(today), ctx_(doc, config.thresholds) {}

  Review run() {
    judge(doc_.cluster, nullptr);
    for (const DatabaseSection& db : doc_.databases) {
      if (db.connectError) {
        out_.gaps.push_back({"", db.name, true, "", *db.connectError});
      } else {
        judge(db.results, &db);
      }
    }
    unvisited();
    notRun();
    partlySeen();
    for (auto& [key, finding] : cards_) out_.findings.push_back(std::move(finding));
    for (const Finding& f : out_.findings) ++out_.counts[static_cast<size_t>(f.severity)];
    for (const CheckRule& rule : checkRules()) {
      size_t i = static_cast<size_t>(rule.id);
      if (judged_[i] && !flagged_[i] && !quiet_[i] && !partial_[i]) out_.healthy.push_back(rule.id);
    }
    return std::move(out_);
  }

 private:
  void judge(const CheckResults& results, const DatabaseSection* db) {
    ctx_.judging(db ? std::optional<std::string_view>(db->name) : std::nullopt);
    for (const CheckResult& c : results) {
      if (c.error || !c.table) {
        out_.gaps.push_back({c.name, db ? std::optional<std::string_view>(db->name) : std::nullopt, true,
                             c.error ? c.error->code : "", c.error ? c.error->message : "the snapshot holds no result for it"});
        continue;
      }
      if (!c.check) continue;  // a check this program does not know: shown, never judged
      const CheckRule& rule = ruleOf(*c.check);
      Judge judge = judgeFor(rule.id);
      if (!judge) continue;
      size_t i = static_cast<size_t>(rule.id);
      OnStandby where = doc_.meta.inRecovery ? onStandby(rule.id) : OnStandby::Own;
      if (where == OnStandby::NotJudged) {
        notJudgedHere_[i] = true;
        continue;
      }
      judged_[i] = true;
      if (db) ++databasesJudged_[i];
      Verdict verdict([&](Flag f) { place(rule, db, *c.table, std::move(f), where == OnStandby::PrimaryCatalogue); });
      judge(ctx_, *c.table, verdict);
      if (verdict.flags() > 0) flagged_[i] = true;
      if (verdict.flags() == 0 && !verdict.underThresholds.empty()) {
        quiet_[i] = true;
        out_.underThresholds.push_back({&rule, db, std::move(verdict.underThresholds)});
      }
    }
  }

  // A flag goes to its rule's card of its grade, unless acknowledged.
  void place(const CheckRule& rule, const DatabaseSection* db, const Table& t, Flag f, bool forThePrimary) {
    // A standby is read-only: a fix that writes is for the primary, and
    // stands here as a comment.
    if (forThePrimary && !f.fix.empty()) f.fix = commentedOut(f.fix);
    std::string object = objectName(rule, t, f.row);
    if (db) object = object.empty() ? db->name : db->name + "." + object;
    if (rule.countsActivity && db) youngStatistics(*db, f);
    const Acknowledgement* ranOut = nullptr;
    for (const Acknowledgement& a : config_.acknowledgements) {
      if (a.check != rule.id || !matches(a, object)) continue;
      if (!expired(a, today_)) {
        out_.hidden.push_back({&rule, f.severity, std::move(object), &a});
        return;
      }
      ranOut = &a;  // another may still be in force
    }
    if (ranOut) out_.expired.push_back({&rule, f.severity, object, ranOut});
    Finding& card = cards_[{f.severity, rule.id}];
    card.rule = &rule;
    card.severity = f.severity;
    // A check may flag every row it has: room for the rest of them when the
    // card is full, so that a card of 100,000 rows is not grown by doubling
    // (which holds half again as many while it copies).
    if (card.rows.size() == card.rows.capacity()) {
      card.rows.reserve(std::max(2 * card.rows.size(), card.rows.size() + t.rowCount() - std::min(f.row, t.rowCount())));
    }
    card.rows.emplace_back(db, &t, f.row, object, f.note, f.fix, forThePrimary);
  }

  // Counters that started again only hours ago say little yet: the finding
  // says so, a grade lower.
  void youngStatistics(const DatabaseSection& db, Flag& f) {
    auto hours = ctx_.youngStatisticsHours(db.name);
    if (!hours) return;
    f.severity = lowered(f.severity);
    f.note += (f.note.empty() ? "" : "; ") + std::string("rests on statistics at most ") +
              plural(static_cast<size_t>(*hours), "hour", "hours") + " old";
  }

  // Checks the collector leaves out, and why.
  void notRun() {
    for (const checks::Identity& check : checks::kCatalogue) {
      if (check.scope != checks::Scope::Cluster || findCheck(doc_.cluster, check.id)) continue;
      if (auto why = checks::whyNotRun(check, doc_.meta)) {
        out_.gaps.push_back({std::string(check.name), std::nullopt, false, "", std::string(*why)});
      }
    }
  }

  // Databases the snapshot names (the wraparound check lists them all) that
  // the run did not visit: the collector leaves out those that refuse
  // connections and the templates, and visits only those named where it is
  // told to. template0 and template1, which every cluster has, go unsaid.
  void unvisited() {
    auto rows = rowsOf<checks::Id::Wraparound>(doc_.cluster);
    if (!rows || doc_.databases.empty()) return;
    std::unordered_set<std::string_view> visited;
    for (const DatabaseSection& db : doc_.databases) visited.insert(db.name);
    for (size_t r = 0; r < rows->size(); ++r) {
      std::string_view name = rows->text(r, "datname");
      if (name == "template0" || name == "template1" || !visited.insert(name).second) continue;
      ++unvisited_;
      out_.gaps.push_back({"", name, false, "", "datallowconn = false, a template, or not in -databases"});
    }
  }

  // What the rights of the role, the databases not visited and a standby
  // keep a check from seeing.
  void partlySeen() {
    auto ran = [&](checks::Id id) { return judged_[static_cast<size_t>(id)]; };
    std::vector<checks::Id> standby;
    for (const CheckRule& rule : checkRules()) {
      if (notJudgedHere_[static_cast<size_t>(rule.id)]) standby.push_back(rule.id);
    }
    partly(standby,
           "not judged on a standby: its statistics of scans, analyses and dead rows count its own work, not the "
           "primary's; the primary's snapshot judges them");
    // pg_sequences shows the last value only of a sequence the role may
    // use (SELECT or USAGE); the check leaves out the others.
    if (!doc_.meta.superuser && ran(checks::Id::Sequences)) {
      partly({checks::Id::Sequences},
             "read as a role that is no superuser: sequences it has neither SELECT nor USAGE on show no last value "
             "and are left out (pg_read_all_data, from PostgreSQL 14, may read them all)");
    }
    // "Monitoring Database Activity": without pg_read_all_stats the state,
    // times and query of other roles' sessions are hidden.
    std::vector<checks::Id> sessions;
    for (checks::Id id : {checks::Id::IdleInTx, checks::Id::LongQueries}) {
      if (!doc_.meta.statsPriv && ran(id)) sessions.push_back(id);
    }
    partly(sessions,
           "read as a role without pg_read_all_stats: the sessions of other roles show no state and are left out");
    // A database check saw only the databases it ran in; where it flagged
    // nothing there, it is no more than partly seen.
    size_t databases = doc_.databases.size() + unvisited_;
    std::map<size_t, std::vector<checks::Id>> byCount;
    for (const CheckRule& rule : checkRules()) {
      size_t i = static_cast<size_t>(rule.id);
      if (databasesJudged_[i] > 0 && databasesJudged_[i] < databases && !flagged_[i]) {
        byCount[databasesJudged_[i]].push_back(rule.id);
      }
    }
    for (auto& [seen, ids] : byCount) {
      partly(ids, "judged in " + std::to_string(seen) + " of the " + plural(databases, "database", "databases") +
                      " (see Not collected)");
    }
  }

  void partly(const std::vector<checks::Id>& ids, std::string why) {
    if (ids.empty()) return;
    for (checks::Id id : ids) partial_[static_cast<size_t>(id)] = true;
    out_.partlySeen.push_back({ids, std::move(why)});
  }

  const Document& doc_;
  const Config& config_;
  std::string_view today_;
  Context ctx_;
  Review out_;
  std::map<std::pair<Severity, checks::Id>, Finding> cards_;  // most severe first, then by check
  std::array<bool, checks::kCount> judged_{}, flagged_{}, quiet_{}, partial_{}, notJudgedHere_{};
  std::array<size_t, checks::kCount> databasesJudged_{};
  size_t unvisited_ = 0;
};

}  // namespace

FlaggedRow::FlaggedRow(const DatabaseSection* database, const Table* table, size_t row, std::string_view object,
                       std::string_view note, std::string_view fix, bool forThePrimary)
    : database(database),
      table(table),
      row(row),
      forThePrimary(forThePrimary),
      noteAt_(static_cast<uint32_t>(object.size())),
      fixAt_(static_cast<uint32_t>(object.size() + note.size())) {
  texts_.reserve(object.size() + note.size() + fix.size());
  texts_.append(object).append(note).append(fix);
}

Review review(const Document& doc, const Config& config, std::string_view today) {
  return Reviewer(doc, config, today).run();
}

Review review(const Document& doc) {
  static const Config kDefaults;
  return Reviewer(doc, kDefaults, "").run();
}

std::vector<const DatabaseSection*> databasesOf(const Finding& f) {
  std::vector<const DatabaseSection*> out;
  std::unordered_set<const DatabaseSection*> seen;  // a finding may span thousands of databases
  for (const FlaggedRow& r : f.rows) {
    if (seen.insert(r.database).second) out.push_back(r.database);
  }
  return out;
}

void forEachFixLine(const Finding& f, const std::function<void(std::string_view)>& line, size_t maxRows) {
  const size_t rows = std::min(f.rows.size(), maxRows);
  if (std::none_of(f.rows.begin(), f.rows.begin() + static_cast<std::ptrdiff_t>(rows),
                   [](const FlaggedRow& r) { return !r.fix().empty(); })) {
    return;
  }
  // A statement that fails stops the script, rather than the rest running
  // on where it was not meant to.
  line("\\set ON_ERROR_STOP on");
  if (f.rows.front().forThePrimary) line("-- on the primary: this server is a standby, where these cannot run");
  // A fix of several lines is handed on line by line.
  auto lines = [&](std::string_view text) {
    for (size_t start = 0; start <= text.size();) {
      size_t nl = std::min(text.find('\n', start), text.size());
      line(text.substr(start, nl - start));
      start = nl + 1;
    }
  };
  const DatabaseSection* current = nullptr;
  bool reached = true;  // the script is connected to current
  bool altersSystem = false;
  for (size_t i = 0; i < rows; ++i) {
    const FlaggedRow& r = f.rows[i];
    if (r.fix().empty()) continue;
    if (r.database != current) {
      std::optional<std::string> connect = r.database ? connectCommand(r.database->name) : std::nullopt;
      reached = !r.database || connect;
      if (r.database) lines(connect ? *connect : reachByHandNote(r.database->name));
    }
    current = r.database;
    if (reached) {
      lines(r.fix());
      altersSystem = altersSystem || r.fix().starts_with("ALTER SYSTEM ") || r.fix().find("\nALTER SYSTEM ") != std::string_view::npos;
    } else {
      lines(commentedOut(r.fix()));
    }
  }
  // One reload applies every ALTER SYSTEM before it.
  if (altersSystem) line("SELECT pg_reload_conf();");
}

std::string fixScript(const Finding& f, size_t maxRows) {
  std::string out;
  size_t size = 64;
  for (size_t i = 0; i < f.rows.size() && i < maxRows; ++i) size += f.rows[i].fix().size() + 1;
  out.reserve(size);
  forEachFixLine(
      f,
      [&](std::string_view line) {
        out += line;
        out += '\n';
      },
      maxRows);
  if (!out.empty()) out.pop_back();
  return out;
}

std::string countsLine(const Review& r) {
  auto count = [&](Severity s, std::string_view one, std::string_view many) {
    return plural(r.counts[static_cast<size_t>(s)], one, many);
  };
  return "Findings: " + count(Critical, "critical", "critical") + ", " + count(Warning, "warning", "warnings") + ", " +
         count(Suggestion, "suggestion", "suggestions") + ", " + count(Information, "information", "information");
}

std::string localToday() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

}  // namespace inspect
