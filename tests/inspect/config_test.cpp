// SPDX-License-Identifier: Apache-2.0
#include "inspect/review/config.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "inspect/html/html_view.hpp"
#include "inspect/review/findings.hpp"
#include "inspect/terminal/terminal_view.hpp"
#include "support/inspect/snapshot_fixture.hpp"
#include "support/env_guard.hpp"
#include "support/tempdir.hpp"

namespace {

using inspecttest::ok;

double thresholdOf(const inspect::Config& c, checks::Id check, std::string_view name) {
  return c.thresholds[*inspect::thresholdIndex(check, name)];
}

TEST(InspectConfig, ThresholdsInTheirUnits) {
  struct Case {
    std::string line;
    checks::Id check;
    std::string name;
    double want;
  } cases[] = {
      {"threshold no_pk.min_bytes = 100MB", checks::Id::NoPk, "min_bytes", 104857600},
      {"threshold no_pk.min_bytes=2 kB", checks::Id::NoPk, "min_bytes", 2048},
      {"  threshold   no_pk.min_bytes =   512", checks::Id::NoPk, "min_bytes", 512},
      {"threshold repl_standby.lag_seconds = 30min", checks::Id::ReplStandby, "lag_seconds", 1800},
      {"threshold dbstats.statistics_min_age = 2d", checks::Id::DbStats, "statistics_min_age", 172800},
      {"threshold connections.warning_share = 80%", checks::Id::Connections, "warning_share", 0.80},
      {"threshold connections.critical_share = 0.95", checks::Id::Connections, "critical_share", 0.95},
      {"threshold checkpoints.min_checkpoints = 3", checks::Id::Checkpoints, "min_checkpoints", 3},
  };
  for (const Case& c : cases) {
    inspect::Config config;
    auto read = inspect::readConfigText(c.line + "\n", "t.conf", config);
    ASSERT_TRUE(read) << c.line << ": " << read.error().text();
    EXPECT_DOUBLE_EQ(thresholdOf(config, c.check, c.name), c.want) << c.line;
  }
}

TEST(InspectConfig, ABadLineNamesFileLineAndWhatIsWrong) {
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"# fine\nthresholds no_pk.min_bytes = 1\n", "t.conf:2: unknown directive \"thresholds\" (want threshold or acknowledge)"},
      {"threshold nopk.min_bytes = 1", "t.conf:1: unknown check \"nopk\""},
      {"threshold no_pk.min_size = 1", "t.conf:1: no threshold \"min_size\" for no_pk (it has: min_bytes)"},
      {"threshold inv_db.x = 1", "t.conf:1: no threshold \"x\" for inv_db (it has: none)"},
      {"threshold no_pk = 1", "t.conf:1: expected CHECK.NAME, got \"no_pk\""},
      {"threshold no_pk.min_bytes 10MB", "t.conf:1: expected threshold CHECK.NAME = VALUE"},
      {"threshold no_pk.min_bytes = 10 parsecs", "t.conf:1: \"10 parsecs\" is not a size, e.g. 10MB"},
      {"threshold no_pk.min_bytes = -1", "t.conf:1: \"-1\" is not a size, e.g. 10MB"},
      {"threshold repl_standby.lag_seconds = 5MB", "t.conf:1: \"5MB\" is not a duration, e.g. 500ms, 90s, 30min, 12h or 7d"},
      {"threshold connections.warning_share = high", "t.conf:1: \"high\" is not a share, e.g. 75% or 0.75"},
      {"acknowledge no_pk shop.public.log", "t.conf:1: an acknowledgement needs its reason: acknowledge CHECK OBJECT [until YYYY-MM-DD] because REASON"},
      {"acknowledge no_pk shop.public.log because", "t.conf:1: an acknowledgement needs its reason: acknowledge CHECK OBJECT [until YYYY-MM-DD] because REASON"},
      {"acknowledge no_pk shop.x until 2027-02-30 because y", "t.conf:1: invalid date \"2027-02-30\" (want YYYY-MM-DD)"},
      {"acknowledge no_pk \"shop.x because y", "t.conf:1: the object's closing double quote is missing"},
      {"acknowledge nopk x because y", "t.conf:1: unknown check \"nopk\""},
      // Shares that make no sense: past the whole, or a warning that would never come first.
      {"threshold connections.warning_share = 150%", "t.conf:1: \"150%\" is more than the whole (100%)"},
      {"threshold connections.critical_share = 50%",
       "t.conf:1: connections.warning_share is above connections.critical_share: it would never warn"},
      {"threshold sequences.critical_share = 99%\n# the warning comes late\nthreshold sequences.warning_share = 99.5%",
       "t.conf:3: sequences.warning_share is above sequences.critical_share: it would never warn"},
      // A long word is quoted in part.
      {std::string(100000, 'x') + " y", "t.conf:1: unknown directive \"" + std::string(64, 'x') + "\u2026\" (want threshold or acknowledge)"},
  };
  for (const Case& c : cases) {
    inspect::Config config;
    auto read = inspect::readConfigText(c.text, "t.conf", config);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().text(), c.error);
  }
}

// A pair of grades may be set in either order, and a share of something
// that can be passed (memory over the RAM) may pass 100%.
TEST(InspectConfig, SharesInOrderInAnyOrderOfLines) {
  for (const char* text : {"threshold sequences.warning_share = 95%\nthreshold sequences.critical_share = 99%\n",
                           "threshold sequences.critical_share = 99%\nthreshold sequences.warning_share = 95%\n",
                           "threshold settings.memory_share = 150%\n"}) {
    inspect::Config config;
    auto read = inspect::readConfigText(text, "t.conf", config);
    EXPECT_TRUE(read) << text << read.error().text();
  }
}

TEST(InspectConfig, AcknowledgementsMatchObjectsUntilTheirLastDay) {
  inspect::Config config;
  ASSERT_TRUE(inspect::readConfigText(
      "acknowledge no_pk shop.public.audit_log because append-only, never updated\n"
      "acknowledge no_pk \"shop.Sales \"\"Q1\"\".*\" until 2027-06-30 because archived\n"
      "acknowledge unused_indexes *.public.*_archive_idx until 2025-01-31 because kept for the year-end report\n",
      "t.conf", config));
  ASSERT_EQ(config.acknowledgements.size(), 3u);
  const auto& a = config.acknowledgements;
  EXPECT_EQ(a[0].reason, "append-only, never updated");
  EXPECT_EQ(a[0].origin, "t.conf:1");
  EXPECT_EQ(a[1].pattern, "shop.Sales \"Q1\".*");
  struct Case {
    size_t ack;
    std::string object, today;
    bool hidden;
  } cases[] = {
      {0, "shop.public.audit_log", "2026-01-01", true},
      {0, "shop.public.audit_log2", "2026-01-01", false},
      {0, "shop2.public.audit_log", "2026-01-01", false},
      {1, "shop.Sales \"Q1\".orders", "2027-06-30", true},
      {1, "shop.Sales \"Q1\".orders", "2027-07-01", false},
      {2, "erp.public.gl_archive_idx", "2025-01-31", true},
      {2, "erp.public.gl_archive_idx.x", "2025-01-01", false},
      {2, "erp.public.gl_archive_idx", "2025-02-01", false},
  };
  for (const Case& c : cases) {
    bool hidden = inspect::matches(a[c.ack], c.object) && !inspect::expired(a[c.ack], c.today);
    EXPECT_EQ(hidden, c.hidden) << c.ack << " " << c.object << " " << c.today;
  }
}

TEST(InspectConfig, LaterFilesWinAndMissingDefaultsAreFine) {
  testsupport::TempDir home;
  testsupport::EnvGuard env({"HOME", "XDG_CONFIG_HOME"});
  env.clear();
  setenv("HOME", home.path().c_str(), 1);
  auto none = inspect::loadConfig("");
  ASSERT_TRUE(none) << none.error().text();
  EXPECT_TRUE(none->files.empty() || none->files == std::vector<std::string>{"/etc/brivane-ostrel/inspect.conf"});

  std::filesystem::create_directories(home / ".config/brivane-ostrel");
  std::ofstream(home / ".config/brivane-ostrel/inspect.conf") << "threshold no_pk.min_bytes = 1MB\n"
                                                                 "acknowledge no_pk a.b.c because user\n";
  std::ofstream(home / "extra.conf") << "threshold no_pk.min_bytes = 2MB\n";
  auto both = inspect::loadConfig(home / "extra.conf");
  ASSERT_TRUE(both) << both.error().text();
  EXPECT_EQ(both->files.back(), home / "extra.conf");
  EXPECT_DOUBLE_EQ(thresholdOf(*both, checks::Id::NoPk, "min_bytes"), 2097152);
  EXPECT_EQ(both->acknowledgements.size(), 1u);

  auto missing = inspect::loadConfig(home / "absent.conf");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().text().find("absent.conf"), std::string::npos) << missing.error().text();
}

// The review lists what an acknowledgement hid, and shows the rest.
TEST(InspectConfig, TheReviewHidesAcknowledgedRowsAndSaysSo) {
  snapshot::Snapshot s = inspecttest::primary();
  auto& shop = inspecttest::addDatabase(s, "shop");
  (*shop.results)["no_pk"] =
      ok({"schema", "table", "est_rows", "size"}, {{"public", "audit_log", "9", "20 MB"}, {"public", "events", "9", "20 MB"}});
  inspect::Document d = inspecttest::parsed(s);
  inspect::Config config;
  ASSERT_TRUE(inspect::readConfigText("acknowledge no_pk shop.public.audit_log because append-only\n", "t.conf", config));
  inspect::Review r = inspect::review(d, config, "2026-12-17");
  ASSERT_EQ(r.findings.size(), 1u);
  ASSERT_EQ(r.findings[0].rows.size(), 1u);
  EXPECT_EQ(r.findings[0].rows[0].object(), "shop.public.events");
  ASSERT_EQ(r.hidden.size(), 1u);
  EXPECT_EQ(r.hidden[0].object, "shop.public.audit_log");
  EXPECT_EQ(r.hidden[0].by->reason, "append-only");
  EXPECT_EQ(r.hidden[0].severity, inspect::Severity::Suggestion);

  // One that ran out: the row is a finding again, and the review says
  // which acknowledgement hid it until when; one still in force wins.
  inspect::Config late;
  ASSERT_TRUE(inspect::readConfigText("acknowledge no_pk shop.public.* until 2026-12-01 because migrating\n"
                                      "acknowledge no_pk shop.public.events until 2027-01-31 because next month\n",
                                      "late.conf", late));
  inspect::Review ranOut = inspect::review(d, late, "2026-12-17");
  ASSERT_EQ(ranOut.findings.size(), 1u);
  ASSERT_EQ(ranOut.findings[0].rows.size(), 1u);
  EXPECT_EQ(ranOut.findings[0].rows[0].object(), "shop.public.audit_log");
  ASSERT_EQ(ranOut.expired.size(), 1u);
  EXPECT_EQ(ranOut.expired[0].object, "shop.public.audit_log");
  EXPECT_EQ(ranOut.expired[0].by->until, "2026-12-01");
  ASSERT_EQ(ranOut.hidden.size(), 1u);
  EXPECT_EQ(ranOut.hidden[0].object, "shop.public.events");
  std::string view = inspect::renderTerminal(d, ranOut, false);
  EXPECT_NE(view.find("Acknowledgements that ran out (1): shown again above\n"
                      "  no_pk shop.public.audit_log (suggestion): migrating, until 2026-12-01 [late.conf:1]\n"),
            std::string::npos)
      << view;
  EXPECT_NE(inspect::renderHtml(d, ranOut, "test").find("<section id=\"expired\">"), std::string::npos);

  // A threshold of the configuration decides in place of the default.
  ASSERT_TRUE(inspect::readConfigText("threshold no_pk.min_bytes = 30MB\n", "u.conf", config));
  EXPECT_TRUE(inspect::review(d, config, "2026-12-17").findings.empty());
}

// The example the package installs reads without an error, and the manual
// page names every threshold there is.
TEST(InspectConfig, TheExampleReadsAndTheManualPageListsEveryThreshold) {
  const std::string packaging = std::string(OSTREL_SOURCE_DIR) + "/packaging/";
  auto example = inspect::loadConfig(packaging + "inspect.conf");
  ASSERT_TRUE(example) << example.error().text();
  EXPECT_FALSE(example->acknowledgements.empty());
  std::ifstream in(packaging + "brivane-ostrel-inspect.1");
  std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const inspect::ThresholdSpec& t : inspect::kThresholds) {
    std::string name = std::string(checks::name(t.check)) + "." + std::string(t.name);
    EXPECT_NE(page.find(".B " + name + "\n"), std::string::npos) << name;
  }
}

}  // namespace
