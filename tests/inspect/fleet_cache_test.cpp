// SPDX-License-Identifier: Apache-2.0
// The fleet's cache: a view from it is the view without it, byte for byte;
// an entry serves only the file, the build and the review it was made for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "inspect/fleet/cache_entry.hpp"
#include "inspect/fleet/fleet.hpp"
#include "inspect/fleet/fleet_status.hpp"
#include "inspect/html/fleet_html.hpp"
#include "inspect/machine/fleet_json.hpp"
#include "inspect/terminal/fleet_terminal.hpp"
#include "support/inspect/fleet_fixture.hpp"
#include "support/tempdir.hpp"

namespace fleet_cache_test {

namespace fs = std::filesystem;
using inspecttest::kDay;
using inspecttest::writeShot;

constexpr int64_t kNow = 1'700'000'000;

// Two servers of three nights, one with a critical finding, as plain and
// as compressed files, and a file cut off.
struct Nights {
  testsupport::TempDir dir;
  std::string cache = dir / "cache";
  inspect::Config config;

  Nights() {
    fs::create_directories(dir / "db1");
    fs::create_directories(dir / "db2");
    for (int d = 0; d < 3; ++d) {
      std::string day = std::to_string(d);
      writeShot(dir / ("db1/brivane-ostrel-db1-" + day + ".json.gz"), {.at = kNow - (2 - d) * kDay, .xidAge = 1000 + d});
      writeShot(dir / ("db2/brivane-ostrel-db2-" + day + ".json"),
                {.host = "db2.example.com", .at = kNow - (2 - d) * kDay, .fsyncOff = d > 0});
    }
    std::ofstream(dir / "db2/brivane-ostrel-db2-3.json") << "{\"format\": 1,";
  }

  inspect::Fleet read(bool cached) const {
    inspect::SnapshotFiles files = inspect::findSnapshotFiles({dir.path()});
    auto c = inspect::FleetCache::open(cache, config, "2023-11-14");
    EXPECT_TRUE(c.has_value());
    return inspect::readFleet(files, config, {kNow - 30 * kDay, "2023-11-14"}, 2, cached ? &*c : nullptr);
  }

  size_t entries() const {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(cache)) n += e.path().filename().string().starts_with('.') ? 0 : 1;
    return n;
  }
};

// What every view of the fleet shows, at one time.
std::string views(const inspect::Fleet& fleet) {
  inspect::FleetStatus status = inspect::fleetStatus(fleet, kNow + 3600, 26 * 3600);
  inspect::WithNewest none = [](const inspect::FleetSnapshot&, const auto&) { return false; };
  return inspect::renderFleetTerminal(fleet, status, kNow - 30 * kDay, false) +
         inspect::renderFleetHtml(fleet, status, kNow - 30 * kDay, kNow + 3600, "test") +
         inspect::renderFleetJson(fleet, status, kNow - 30 * kDay, none, "test");
}

TEST(FleetCache, AViewFromTheCacheIsTheViewWithoutIt) {
  Nights n;
  const std::string without = views(n.read(false));
  inspect::Fleet cold = n.read(true), warm = n.read(true);
  EXPECT_EQ(cold.fromCache, 0u);
  EXPECT_EQ(warm.fromCache, 6u) << "every file that could be read, none that could not";
  EXPECT_EQ(warm.unreadable.size(), 1u);
  EXPECT_EQ(views(cold), without);
  EXPECT_EQ(views(warm), without);
  EXPECT_EQ(n.entries(), 6u);
  struct stat st {};
  ASSERT_EQ(::stat(n.cache.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  for (const auto& e : fs::directory_iterator(n.cache)) {
    if (e.path().filename() == ".pruned") continue;
    ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << e.path();
  }
}

// A file written again is read again, though it keeps its size and its
// modification time (the change time moves); so is every file under
// another review.
TEST(FleetCache, AnEntryServesOnlyTheFileAndTheReviewItWasMadeFor) {
  Nights n;
  n.read(true);
  const std::string path = n.dir / "db2/brivane-ostrel-db2-2.json";
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  writeShot(path, {.host = "db2.example.com", .at = kNow, .xidAge = 9'000'000, .fsyncOff = true});  // as many digits
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  inspect::Fleet changed = n.read(true);
  EXPECT_EQ(changed.fromCache, 5u) << "all but the file changed";
  EXPECT_EQ(views(changed), views(n.read(false)));
  EXPECT_NE(views(changed).find("9,000,000"), std::string::npos);

  n.config.thresholds[0] *= 2;
  inspect::Fleet reviewed = n.read(true);
  EXPECT_EQ(reviewed.fromCache, 0u);
  EXPECT_EQ(views(reviewed), views(n.read(false)));
  EXPECT_EQ(n.read(true).fromCache, 6u);
}

// An entry cut off, altered or left by a file gone is no entry: the file
// is read, and the entry of the file gone is removed.
TEST(FleetCache, ABrokenEntryIsReadAgainAndAGoneFileLeavesNone) {
  Nights n;
  const std::string without = views(n.read(false));
  n.read(true);
  std::vector<fs::path> entries;
  for (const auto& e : fs::directory_iterator(n.cache)) {
    if (!e.path().filename().string().starts_with('.')) entries.push_back(e.path());
  }
  ASSERT_GE(entries.size(), 2u);
  fs::resize_file(entries[0], fs::file_size(entries[0]) - 1);
  {
    std::fstream f(entries[1], std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(40);
    f.put('\x7f');
  }
  inspect::Fleet again = n.read(true);
  EXPECT_EQ(again.fromCache, 4u);
  EXPECT_EQ(views(again), without);
  EXPECT_EQ(n.read(true).fromCache, 6u) << "mended";

  fs::remove(n.dir / "db2/brivane-ostrel-db2-0.json");
  n.read(true);
  EXPECT_EQ(n.entries(), 6u) << "pruned once a day";
  fs::remove(n.cache + "/.pruned");
  n.read(true);
  EXPECT_EQ(n.entries(), 5u);
}

// A cache directory another may write is not used: it could be made to
// show what no snapshot says.
TEST(FleetCache, IsUsedOnlyInADirectoryNoOneElseMayWrite) {
  Nights n;
  ASSERT_TRUE(inspect::FleetCache::open(n.cache, n.config, "2023-11-14"));
  ::chmod(n.cache.c_str(), 0770);
  EXPECT_FALSE(inspect::FleetCache::open(n.cache, n.config, "2023-11-14"));
  std::ofstream(n.dir / "plain") << "";
  EXPECT_FALSE(inspect::FleetCache::open(n.dir / "plain", n.config, "2023-11-14")) << "not a directory";
}

// Every field comes back as it went, and any byte less is refused.
TEST(FleetCache, AnEntryDecodesToWhatWasEncoded) {
  inspect::FleetSnapshot s;
  s.identity = {"db1", "5432", "/srv/pg", std::nullopt, "2025-01-01 00:00:00+00"};
  s.collectedAt = "2025-03-14T00:00:00Z";
  s.takenAt = 1741910400;
  s.serverVersion = "PostgreSQL 16.4";
  s.versionNum = 160004;
  s.findings = {{checks::Id::Settings, inspect::Severity::Critical, 4, {"a", "b", "c"}}, {checks::Id::NoPk, inspect::Severity::Suggestion, 1, {}}};
  inspect::HistoryPoint& p = s.point;
  p.takenAt = s.takenAt;
  p.started = s.identity.started;
  p.databaseSizes = {{"shop", 100}, {"app", -1}};
  p.totalBytes = 99;
  p.counters = {{"shop", "never", 5, std::nullopt, 7}};
  p.connections = 3;
  p.statements = std::vector<inspect::StatementTime>{{42, 1.5}, {7, 0.25}};
  p.findings = {{checks::Id::Settings, inspect::Severity::Critical}};
  const inspect::CacheEntry entry{"/var/lib/brivane-ostrel/x.json", "fingerprint", {1, 2, 3, -4, 5}, s};
  const std::string bytes = inspect::encodeEntry(entry);
  auto back = inspect::decodeEntry(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->path, entry.path);
  EXPECT_EQ(back->fingerprint, entry.fingerprint);
  EXPECT_EQ(back->key, entry.key);
  EXPECT_TRUE(back->snapshot == s);
  for (size_t cut = 0; cut < bytes.size(); cut += 7) EXPECT_FALSE(inspect::decodeEntry(bytes.substr(0, cut))) << cut;
}

}  // namespace fleet_cache_test
