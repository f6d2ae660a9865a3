// SPDX-License-Identifier: Apache-2.0
#include "inspect/machine/compare_json.hpp"

#include "inspect/compare/compare_wording.hpp"
#include "inspect/machine/json_page.hpp"
#include "inspect/review/rules.hpp"

namespace inspect {
namespace {

class ComparisonWriter : JsonMembers {
 public:
  explicit ComparisonWriter(JsonPage& page) : JsonMembers(page) {}

  void document(const Comparison& c, std::string_view generator) {
    w_.beginObject();
    key("format_version").integer(kCompareFormat);
    key("generator").string(generator);
    key("older");
    snapshot(*c.older);
    key("newer");
    snapshot(*c.newer);
    key("given_newest_first").boolean(c.givenNewestFirst);
    key("seconds").integer(c.seconds);
    key("same_server").boolean(c.sameServer);
    key("restarted").boolean(c.restarted);
    list("findings", c.findings, [&](const FindingChange& f) { finding(f); });
    list("uncompared_checks", c.uncomparedChecks, [&](const std::string& s) { w_.string(s); });
    list("rates", c.rates, [&](const DatabaseRates& r) { rates(r); });
    key("checkpoints");
    if (c.checkpoints) {
      w_.beginObject();
      optionalInteger("timed", c.checkpoints->timed);
      optionalInteger("requested", c.checkpoints->requested);
      textOrNull("reset", c.checkpoints->reset);
      w_.endObject();
    } else {
      w_.null();
    }
    key("archiving");
    if (c.archive) {
      w_.beginObject();
      optionalInteger("archived", c.archive->archived);
      optionalInteger("failed", c.archive->failed);
      textOrNull("reset", c.archive->reset);
      w_.endObject();
    } else {
      w_.null();
    }
    list("statements", c.statements, [&](const StatementChange& s) { statement(s); });
    key("statements_reset").integer(static_cast<int64_t>(c.statementsReset));
    textOrNull("statements_unmatched", c.statementsUnmatched);
    list("database_sizes", c.databaseSizes, [&](const Growth& g) { growth(g, [] {}); });
    list("table_sizes", c.tableSizes, [&](const Growth& g) { growth(g, [] {}); });
    list("xid_ages", c.xids, [&](const XidGrowth& x) {
      growth(x.age, [&] {
        optionalInteger("freeze_max_age", x.freezeMaxAge);
        key("past_freeze_max_age").boolean(x.pastFreezeMaxAge);
        projection("days_to_freeze_max_age", x.toFreezeMaxAge);
        projection("days_to_stop_limit", x.toStopLimit);
      });
    });
    list("sequences", c.sequences, [&](const SequenceGrowth& s) {
      growth(s.value, [&] {
        key("limit").integer(s.limit);
        key("limit_by_column").boolean(s.limitByColumn);
        textOrNull("column_type", s.columnType);
        projection("days_to_limit", s.toLimit);
      });
    });
    list("settings", c.settings, [&](const SettingChange& s) {
      w_.beginObject();
      key("name").string(s.name);
      optionalText("before", s.before);
      optionalText("after", s.after);
      textOrNull("source", s.source);
      w_.endObject();
    });
    list("databases_appeared", c.databasesAppeared, [&](const std::string& s) { w_.string(s); });
    list("databases_gone", c.databasesGone, [&](const std::string& s) { w_.string(s); });
    w_.endObject();
  }

 private:
  void snapshot(const Summary& s) {
    w_.beginObject();
    key("file").string(s.label);
    key("host").string(s.identity.host);
    optionalText("port", s.identity.port);
    key("collected_at").string(s.collectedAt);
    key("server_version").string(s.serverVersion);
    textOrNull("started", s.started);
    w_.endObject();
  }

  void finding(const FindingChange& f) {
    w_.beginObject();
    key("change").string(changeName(f.change));
    key("check").string(checks::name(f.check));
    key("object").string(f.object);
    grade("before", f.before);
    grade("after", f.after);
    textOrNull("note_before", f.noteBefore);
    textOrNull("note_after", f.noteAfter);
    w_.endObject();
  }

  void rates(const DatabaseRates& r) {
    w_.beginObject();
    key("database").string(r.database);
    optionalNumber("commits_per_second", r.commitsPerSecond);
    optionalNumber("rollbacks_per_second", r.rollbacksPerSecond);
    optionalNumber("rollback_share", r.rollbackShare);
    optionalInteger("deadlocks", r.deadlocks);
    optionalNumber("deadlocks_per_hour", r.deadlocksPerHour);
    optionalNumber("temp_files_per_hour", r.tempFilesPerHour);
    optionalNumber("temp_bytes_per_hour", r.tempBytesPerHour);
    optionalNumber("hit_ratio", r.hitRatio);
    textOrNull("reset", r.reset);
    w_.endObject();
  }

  void statement(const StatementChange& s) {
    w_.beginObject();
    key("database").string(s.database);
    key("query");
    page_.string(s.query);
    key("calls").integer(s.calls);
    key("total_ms").number(s.totalMs);
    key("from_zero").boolean(s.fromZero);
    w_.endObject();
  }

  template <class More>
  void growth(const Growth& g, More more) {
    w_.beginObject();
    key("name").string(g.name);
    key("before").integer(g.before);
    key("after").integer(g.after);
    key("per_day").number(g.perDay);
    more();
    w_.endObject();
  }

  void grade(std::string_view name, std::optional<Severity> s) {
    key(name);
    s ? w_.string(severityName(*s)) : w_.null();
  }
  void projection(std::string_view name, Projection days) { optionalNumber(name, days); }
  void optionalNumber(std::string_view name, std::optional<double> v) {
    key(name);
    v ? w_.number(*v) : w_.null();
  }

  base::JsonWriter& key(std::string_view k) {
    w_.key(k);
    return w_;
  }
};

}  // namespace

void writeCompareJson(const Comparison& c, std::string_view generator, const PageSink& sink) {
  JsonPage page(sink);
  ComparisonWriter(page).document(c, generator);
  page.finish();
}

std::string renderCompareJson(const Comparison& c, std::string_view generator) {
  return wholePage([&](const PageSink& sink) { writeCompareJson(c, generator, sink); });
}

}  // namespace inspect
