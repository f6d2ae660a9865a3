// SPDX-License-Identifier: Apache-2.0
// What each input of the check builders changes in the texts, and what it
// must leave alone. The texts themselves are proven against a real server in
// catalogue_test.cpp.
#include "collect/queries.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "checks/catalogue.hpp"

namespace {

struct Inputs {
  snapshot::Meta meta;
  bool noQueryText = false;
};

Inputs baseline() {
  Inputs in;
  in.meta.serverVersion = "15.8";
  in.meta.versionNum = 150008;
  in.meta.superuser = true;
  in.meta.statsPriv = true;
  in.meta.connectedAs = "postgres";
  return in;
}

// Every text the catalogue yields for these inputs, by check name;
// "top_queries" stands for the top-statements text over schema public.
std::map<std::string, std::string> texts(const Inputs& in) {
  std::map<std::string, std::string> out;
  for (const auto* table : {&collect::clusterChecks(), &collect::databaseChecks()}) {
    for (const auto& c : *table) out[c.name] = c.build(in.meta, in.noQueryText);
  }
  out["top_queries"] = collect::topQueriesSql(in.meta, in.noQueryText, "public");
  return out;
}

// Replaces every `from` by `to`; returns how many were replaced.
int replaceAll(std::string& s, const std::string& from, const std::string& to) {
  int n = 0;
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
    ++n;
  }
  return n;
}

struct Edit {
  std::string from, to;
  int times;
};

// How one check's text moves from the "before" to the "after" inputs.
struct Change {
  std::string check;
  std::vector<Edit> edits;  // applied to the before text they give the after text
  bool appears = false;     // before empty, after not
  bool vanishes = false;    // before not empty, after empty
};

struct Variant {
  std::string name;
  std::function<void(Inputs&)> before, after;
  std::vector<Change> changes;  // every check not listed keeps its text
};

const std::string kActivityText = "left(regexp_replace(query, '\\s+', ' ', 'g'), 200)";
const std::string kStatementText = "left(regexp_replace(s.query, '\\s+', ' ', 'g'), 400)";

TEST(CheckBuilders, EachInputChangesOnlyItsOwnChecks) {
  const std::vector<Variant> variants = {
      {"standby", [](Inputs& in) { in.meta.inRecovery = false; }, [](Inputs& in) { in.meta.inRecovery = true; },
       {{"slots", {{"pg_current_wal_lsn()", "pg_last_wal_replay_lsn()", 1}}},
        {"repl_standby", {}, true, false},
        {"repl_primary", {}, false, true}}},
      {"version 17", [](Inputs& in) { in.meta.versionNum = 169999; }, [](Inputs& in) { in.meta.versionNum = 170000; },
       {{"checkpoints",
         {{"checkpoints_timed as timed", "num_timed as timed", 1},
          {"checkpoints_req as requested", "num_requested as requested", 1},
          {"from pg_stat_bgwriter", "from pg_stat_checkpointer", 1}}}}},
      {"version 13", [](Inputs& in) { in.meta.versionNum = 129999; }, [](Inputs& in) { in.meta.versionNum = 130000; },
       {{"top_queries", {{"s.total_time", "s.total_exec_time", 4}, {"s.mean_time", "s.mean_exec_time", 1}}}}},
      {"oldest supported version", [](Inputs& in) { in.meta.versionNum = 100000; },
       [](Inputs& in) { in.meta.versionNum = 129999; }, {}},
      {"no query text", [](Inputs& in) { in.noQueryText = false; }, [](Inputs& in) { in.noQueryText = true; },
       {{"idle_in_tx", {{kActivityText + " as last_query", "'(hidden)' as last_query", 1}}},
        {"long_queries", {{kActivityText + " as query", "'(hidden)' as query", 1}}},
        {"top_queries", {{kStatementText + " as query", "'(hidden)' as query", 1}}}}},
      {"not superuser", [](Inputs& in) { in.meta.superuser = true; }, [](Inputs& in) { in.meta.superuser = false; },
       {{"hba", {}, false, true}, {"md5_roles", {}, false, true}}},
      {"other identity fields", [](Inputs&) {},
       [](Inputs& in) {
         in.meta.serverVersion = "16.1";
         in.meta.statsPriv = false;
         in.meta.connectedAs = "someone";
         in.meta.tls = true;
         in.meta.durationMs = 1234;
       },
       {}},
  };

  for (const auto& v : variants) {
    SCOPED_TRACE(v.name);
    Inputs a = baseline(), b = baseline();
    v.before(a);
    v.after(b);
    auto before = texts(a), after = texts(b);
    ASSERT_EQ(before.size(), checks::kCount);  // names distinct

    std::map<std::string, const Change*> changed;
    for (const auto& c : v.changes) changed[c.check] = &c;
    for (const auto& [name, text] : before) {
      SCOPED_TRACE(name);
      auto it = changed.find(name);
      if (it == changed.end()) {
        EXPECT_EQ(after[name], text);
        continue;
      }
      const Change& c = *it->second;
      EXPECT_EQ(text.empty(), c.appears);
      EXPECT_EQ(after[name].empty(), c.vanishes);
      if (c.appears || c.vanishes) continue;
      std::string moved = text;
      for (const auto& e : c.edits) EXPECT_EQ(replaceAll(moved, e.from, e.to), e.times) << e.from;
      EXPECT_EQ(moved, after[name]);
    }
  }
}

TEST(CheckBuilders, TablesFollowTheCatalogue) {
  // The run walks the cluster checks, sends the top statements itself, then
  // walks the database checks: together, the catalogue in its order.
  std::vector<std::string_view> names;
  for (const auto& c : collect::clusterChecks()) names.push_back(c.name);
  names.push_back(checks::name(checks::Id::TopQueries));
  for (const auto& c : collect::databaseChecks()) names.push_back(c.name);
  std::vector<std::string_view> catalogue;
  for (const auto& c : checks::kCatalogue) catalogue.push_back(c.name);
  EXPECT_EQ(names, catalogue);
  EXPECT_EQ(collect::clusterChecks().size(), 16u);
  EXPECT_EQ(collect::databaseChecks().size(), 16u);
  // Built once: every call hands out the same table.
  EXPECT_EQ(&collect::clusterChecks(), &collect::clusterChecks());
  EXPECT_EQ(&collect::databaseChecks(), &collect::databaseChecks());
}

// The server receives the texts byte for byte: continuation lines begin with
// two tabs, and nothing trails the last character.
TEST(CheckBuilders, TextsAreLaidOutForTheWire) {
  Inputs standby = baseline();
  standby.meta.inRecovery = true;
  for (const auto& in : {baseline(), standby}) {
    for (const auto& [name, text] : texts(in)) {
      if (text.empty()) continue;
      SCOPED_TRACE(name);
      EXPECT_EQ(text.rfind("select ", 0), 0u);
      EXPECT_EQ(text.find('\r'), std::string::npos);
      EXPECT_NE(text.back(), ';');
      EXPECT_FALSE(std::isspace(static_cast<unsigned char>(text.back())));
      for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', nl + 1)) {
        EXPECT_EQ(text.compare(nl + 1, 2, "\t\t"), 0);
        EXPECT_NE(text[nl + 3], '\t');
      }
    }
  }
}

TEST(TopQueries, SchemaIsQuotedAsAnIdentifier) {
  struct Case {
    std::string schema, from;
  };
  const std::vector<Case> cases = {
      {"public", "from \"public\".pg_stat_statements s"},
      {"stats\"x", "from \"stats\"\"x\".pg_stat_statements s"},
      {"\"", "from \"\"\"\".pg_stat_statements s"},
      {"Odd Name.x", "from \"Odd Name.x\".pg_stat_statements s"},
      // A marker inside the name is not filled in again.
      {"%[1]s%[4]s", "from \"%[1]s%[4]s\".pg_stat_statements s"},
  };
  snapshot::Meta meta = baseline().meta;
  std::string plain = collect::topQueriesSql(meta, false, "public");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schema);
    std::string text = collect::topQueriesSql(meta, false, c.schema);
    EXPECT_NE(text.find(c.from), std::string::npos) << text;
    std::string back = text;
    ASSERT_EQ(replaceAll(back, c.from, "from \"public\".pg_stat_statements s"), 1);
    EXPECT_EQ(back, plain);
  }
}

}  // namespace
