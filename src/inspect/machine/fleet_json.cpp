// SPDX-License-Identifier: Apache-2.0
#include "inspect/machine/fleet_json.hpp"

#include <cmath>

#include "inspect/facts/timestamps.hpp"
#include "inspect/machine/json_page.hpp"
#include "inspect/machine/json_report.hpp"

namespace inspect {
namespace {

class FleetWriter : JsonMembers {
 public:
  explicit FleetWriter(JsonPage& page) : JsonMembers(page) {}

  void document(const Fleet& fleet, const FleetStatus& status, int64_t since, const WithNewest& withNewest,
                std::string_view generator) {
    w_.beginObject();
    integer("format_version", kFindingsFormat);
    text("generator", generator);
    w_.key("fleet");
    w_.beginObject();
    integer("servers", static_cast<int64_t>(fleet.servers.size()));
    integer("snapshots", static_cast<int64_t>(fleet.snapshots));
    text("since", dateOf(since));
    integer("stale", static_cast<int64_t>(status.stale));
    w_.key("unreadable");
    w_.beginArray();
    for (const UnreadableFile& f : fleet.unreadable) {
      w_.beginObject();
      text("path", f.path);
      text("error", f.error);
      w_.endObject();
      page_.pass();
    }
    w_.endArray();
    w_.endObject();
    w_.key("servers");
    w_.beginArray();
    for (const ServerStatus& s : status.servers) {
      server(s, withNewest, generator);
      page_.pass();
    }
    w_.endArray();
    w_.endObject();
  }

 private:
  void server(const ServerStatus& s, const WithNewest& withNewest, std::string_view generator) {
    const FleetSnapshot& newest = s.server->latest;
    w_.beginObject();
    text("name", serverName(newest.identity));
    text("host", newest.identity.host);
    optionalText("port", newest.identity.port);
    optionalText("cluster_name", newest.identity.clusterName);
    text("newest_file", newest.label);
    text("collected_at", newest.collectedAt);
    integer("age_seconds", s.age);
    w_.key("stale");
    w_.boolean(s.stale);
    integer("snapshots_in_window", static_cast<int64_t>(s.server->points.size()));
    optionalText("worst_grade", s.worst ? std::optional<std::string>(severityName(*s.worst)) : std::nullopt);
    optionalText("worst_finding", s.worstTitle.empty() ? std::nullopt : std::optional(s.worstTitle));
    optionalInteger("total_bytes", s.totalBytes);
    optionalInteger("growth_bytes_per_day", s.growthPerDay ? std::optional(std::llround(*s.growthPerDay)) : std::nullopt);
    optionalInteger("oldest_xid_age", s.oldestXidAge);
    optionalText("writes_stop_on", s.wraparoundAt ? std::optional(dateOf(*s.wraparoundAt)) : std::nullopt);
    w_.key("findings");
    bool written = withNewest(newest, [&](const Document& d, const Review& r) { writeJson(page_, d, r, generator); });
    if (!written) w_.null();
    w_.endObject();
  }
};

}  // namespace

void writeFleetJson(const Fleet& fleet, const FleetStatus& status, int64_t since, const WithNewest& withNewest,
                    std::string_view generator, const PageSink& sink) {
  JsonPage page(sink);
  FleetWriter(page).document(fleet, status, since, withNewest, generator);
  page.finish();
}

std::string renderFleetJson(const Fleet& fleet, const FleetStatus& status, int64_t since, const WithNewest& withNewest,
                            std::string_view generator) {
  return wholePage([&](const PageSink& sink) { writeFleetJson(fleet, status, since, withNewest, generator, sink); });
}

}  // namespace inspect
