// SPDX-License-Identifier: Apache-2.0
#include "inspect/terminal/compare_terminal.hpp"

#include "inspect/compare/compare_tables.hpp"
#include "inspect/compare/compare_wording.hpp"
#include "inspect/terminal/terminal_table.hpp"
#include "inspect/text/terminal_text.hpp"
#include "inspect/text/wording.hpp"

namespace inspect {
namespace {

constexpr size_t kComparedRows = 15;  // of each table; the HTML view has them all

std::string safe(std::string_view s) { return fitToWidth(s, SIZE_MAX).text; }

// A line of the view's own words around snapshot texts, indented.
std::string line(std::string_view text) { return text.empty() ? "" : "  " + safe(text) + "\n"; }

std::string table(TextTable t) { return textTable(std::move(t), kComparedRows); }

std::string header(const Comparison& c, const Painter& paint) {
  const Summary &older = *c.older, &newer = *c.newer;
  std::string out = paint(kBold, "Comparison of two snapshots of " + safe(describe(newer.identity))) + "\n";
  out += line("older: " + older.collectedAt + "  " + older.label + "  (PostgreSQL " + older.serverVersion + ")");
  out += line("newer: " + newer.collectedAt + "  " + newer.label + "  (PostgreSQL " + newer.serverVersion + ")");
  out += line(intervalText(c.seconds) + " apart" + (c.givenNewestFirst ? "; given newest first, compared oldest first" : ""));
  if (!c.sameServer) {
    out += line("Forced: the snapshots name different servers: " + describe(older.identity) + " and " + describe(newer.identity));
  }
  if (c.restarted) {
    out += line("The server restarted in between: running since " + newer.started + " (before: since " + older.started + ")");
  }
  return out + "\n";
}

std::string findings(const Comparison& c) {
  std::string out = c.findings.empty() ? line("No finding came, went or changed.") : table(findingsTable(c));
  return out + line(uncomparedText(c));
}

std::string activity(const Comparison& c) {
  std::string out = c.rates.empty() ? line("No database statistics in both snapshots.") : table(ratesTable(c));
  for (const DatabaseRates& r : c.rates) {
    if (!r.reset.empty()) out += line(r.database + ": " + r.reset);
  }
  if (c.checkpoints) out += line(checkpointsText(c));
  if (c.archive) out += line(archiveText(c));
  return out;
}

std::string statements(const Comparison& c) {
  if (!c.statementsUnmatched.empty()) return line("Not compared: " + c.statementsUnmatched + ".");
  std::string out = c.statements.empty() ? line("No statement of the newer snapshot's list ran in the interval.")
                                         : table(statementsTable(c));
  if (c.statementsReset > 0) out += line(statementsResetText(c));
  return out;
}

std::string growth(const Comparison& c, const Painter& paint) {
  std::string out = line(projectionBasis(c) + ".");
  auto part = [&](std::string_view title, bool any, const TextTable& t) {
    if (any) out += "\n" + paint(kBold, "  " + std::string(title)) + "\n" + table(t);
  };
  part("Database sizes", !c.databaseSizes.empty(), growthTable(c.databaseSizes, "database", true));
  part("Largest tables", !c.tableSizes.empty(), growthTable(c.tableSizes, "table", true));
  part("Transaction ID age", !c.xids.empty(), xidTable(c));
  part("Sequences", !c.sequences.empty(), sequencesTable(c));
  return out;
}

std::string settings(const Comparison& c) {
  std::string out = c.settings.empty() ? line("No setting changed.") : table(settingsTable(c));
  return out + line(appearedText(c)) + line(goneText(c));
}

}  // namespace

std::string renderComparisonTerminal(const Comparison& c, bool color) {
  Painter paint(color);
  auto section = [&](const std::string& title, const std::string& body) { return paint(kBold, title) + "\n" + body + "\n"; };
  return header(c, paint) + section("Findings", findings(c)) +
         section("Activity over the interval (" + intervalText(c.seconds) + ")", activity(c)) +
         section("Statements with the most time in the interval", statements(c)) + section("Growth", growth(c, paint)) +
         section("Settings and databases", settings(c)) + paint(kBold, changesLine(c)) + "\n";
}

}  // namespace inspect
