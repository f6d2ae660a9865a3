// SPDX-License-Identifier: Apache-2.0
#include "inspect/machine/json_report.hpp"

#include <set>

namespace inspect {
namespace {

class Writer : JsonMembers {
 public:
  explicit Writer(JsonPage& page) : JsonMembers(page) {}

  void document(const Document& d, const Review& r, std::string_view generator) {
    w_.beginObject();
    integer("format_version", kFindingsFormat);
    text("generator", generator);
    snapshot(d);
    w_.key("counts");
    w_.beginObject();
    for (size_t s = 0; s < kSeverities; ++s) integer(severityName(static_cast<Severity>(s)), static_cast<int64_t>(r.counts[s]));
    w_.endObject();
    list("findings", r.findings, [&](const Finding& f) { finding(f); });
    list("hidden", r.hidden, [&](const Hidden& h) { hidden(h); });
    list("expired", r.expired, [&](const Hidden& h) { hidden(h); });
    list("not_collected", r.gaps, [&](const Gap& g) { gap(g); });
    list("healthy", r.healthy, [&](checks::Id id) { w_.string(checks::name(id)); });
    list("partly_seen", r.partlySeen, [&](const PartlySeen& p) { partlySeen(p); });
    list("under_thresholds", r.underThresholds, [&](const UnderThresholds& u) { underThresholds(u); });
    w_.endObject();
  }

 private:
  void snapshot(const Document& d) {
    w_.key("snapshot");
    w_.beginObject();
    text("host", d.host);
    text("collected_at", d.collectedAt);
    text("server_version", d.meta.serverVersion);
    integer("version_num", d.meta.versionNum);
    w_.key("in_recovery");
    w_.boolean(d.meta.inRecovery);
    text("collector", d.collector);
    integer("format", d.format);
    w_.endObject();
  }

  void finding(const Finding& f) {
    w_.beginObject();
    text("check", f.rule->name());
    text("grade", severityName(f.severity));
    text("title", f.rule->title);
    text("why", f.rule->why);
    text("action", f.rule->action);
    w_.key("databases");
    w_.beginArray();
    for (const DatabaseSection* db : databasesOf(f)) {
      if (db) w_.string(db->name);
    }
    w_.endArray();
    list("rows", f.rows, [&](const FlaggedRow& row) { flagged(row); });
    textOrNull("fix_script", fixScript(f));
    w_.endObject();
  }

  void flagged(const FlaggedRow& row) {
    w_.beginObject();
    textOrNull("database", row.database ? std::string_view(row.database->name) : std::string_view());
    text("object", row.object());
    text("note", row.note());
    textOrNull("fix", row.fix());
    // Column -> text; a name the result repeats stands once, with the value
    // the views show for it.
    w_.key("cells");
    w_.beginObject();
    std::set<std::string_view> written;
    for (const std::string& column : row.table->columns()) {
      if (!written.insert(column).second) continue;
      w_.key(column);
      auto cell = row.table->cell(row.row, *row.table->column(column));
      cell ? page_.string(*cell) : w_.null();
    }
    w_.endObject();
    w_.endObject();
  }

  void hidden(const Hidden& h) {
    w_.beginObject();
    text("check", h.rule->name());
    text("grade", severityName(h.severity));
    text("object", h.object);
    text("reason", h.by->reason);
    textOrNull("until", h.by->until);
    text("origin", h.by->origin);
    w_.endObject();
  }

  void gap(const Gap& g) {
    w_.beginObject();
    textOrNull("check", g.check);
    textOrNull("database", g.database.value_or(std::string_view()));
    w_.key("failed");
    w_.boolean(g.failed);
    textOrNull("sqlstate", g.code);
    text("message", g.message);
    w_.endObject();
  }

  void partlySeen(const PartlySeen& p) {
    w_.beginObject();
    list("checks", p.checks, [&](checks::Id id) { w_.string(checks::name(id)); });
    text("why", p.why);
    w_.endObject();
  }

  void underThresholds(const UnderThresholds& u) {
    w_.beginObject();
    text("check", u.rule->name());
    textOrNull("database", u.database ? std::string_view(u.database->name) : std::string_view());
    text("note", u.note);
    w_.endObject();
  }
};

}  // namespace

void writeJson(JsonPage& page, const Document& d, const Review& r, std::string_view generator) {
  Writer(page).document(d, r, generator);
}

void writeJson(const Document& d, const Review& r, std::string_view generator, const PageSink& sink) {
  JsonPage page(sink);
  writeJson(page, d, r, generator);
  page.finish();
}

std::string renderJson(const Document& d, const Review& r, std::string_view generator) {
  return wholePage([&](const PageSink& sink) { writeJson(d, r, generator, sink); });
}

}  // namespace inspect
