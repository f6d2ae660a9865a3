// SPDX-License-Identifier: Apache-2.0
#include "inspect/findings.hpp"

#include <algorithm>

#include "inspect/wording.hpp"

namespace inspect {

using enum Severity;

Review review(const Document& doc) {
  Review out;
  Context ctx(doc);
  auto visit = [&](const CheckResults& results, const DatabaseSection* db) {
    for (const CheckResult& c : results) {
      if (c.error || !c.table) {
        out.gaps.push_back({c.name, db, true, c.error ? c.error->code : "",
                            c.error ? c.error->message : "the snapshot holds no result for it"});
        continue;
      }
      if (!c.check) continue;
      const CheckRule* rule = &ruleOf(*c.check);
      if (!rule->judge) continue;
      std::vector<Flag> flags;
      rule->judge(ctx, *c.table, flags);
      if (flags.empty()) continue;
      std::stable_sort(flags.begin(), flags.end(), [](const Flag& a, const Flag& b) { return a.severity < b.severity; });
      Severity worst = flags.front().severity;
      out.findings.push_back({rule, db, &*c.table, worst, std::move(flags)});
    }
  };
  visit(doc.cluster, nullptr);
  for (const DatabaseSection& db : doc.databases) {
    if (db.connectError) {
      out.gaps.push_back({"", &db, true, "", *db.connectError});
    } else {
      visit(db.results, &db);
    }
  }
  // Checks the collector leaves out, and why.
  for (const checks::Identity& check : checks::kCatalogue) {
    if (check.scope != checks::Scope::Cluster || findCheck(doc.cluster, check.id)) continue;
    if (auto why = checks::whyNotRun(check, doc.meta)) {
      out.gaps.push_back({std::string(check.name), nullptr, false, "", std::string(*why)});
    }
  }

  std::stable_sort(out.findings.begin(), out.findings.end(), [](const Finding& a, const Finding& b) {
    if (a.severity != b.severity) return a.severity < b.severity;
    return a.rule->id < b.rule->id;
  });
  for (const Finding& f : out.findings) ++out.counts[static_cast<size_t>(f.severity)];
  return out;
}

std::string countsLine(const Review& r) {
  auto count = [&](Severity s, std::string_view one, std::string_view many) {
    return plural(r.counts[static_cast<size_t>(s)], one, many);
  };
  return "Findings: " + count(Critical, "critical", "critical") + ", " + count(Warning, "warning", "warnings") + ", " +
         count(Suggestion, "suggestion", "suggestions") + ", " + count(Information, "information", "information");
}

}  // namespace inspect
