// SPDX-License-Identifier: Apache-2.0
#include "inspect/fleet/cache_entry.hpp"

#include <zlib.h>

#include <bit>
#include <cstring>

#include "inspect/review/rules.hpp"

namespace inspect {
namespace {

// Bump kEntryFormat whenever what is written changes.
constexpr std::string_view kEntryMagic = "brivane-ostrel fleet cache\n";
constexpr uint64_t kEntryFormat = 1;

uint32_t entryChecksum(std::string_view bytes) {
  return static_cast<uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

class EntryWriter {
 public:
  void u64(uint64_t v) {
    for (int i = 0; i < 8; ++i) out_ += static_cast<char>(v >> (8 * i));
  }
  void i64(int64_t v) { u64(static_cast<uint64_t>(v)); }
  void text(std::string_view v) {
    u64(v.size());
    out_ += v;
  }
  template <typename T, typename Each>
  void optional(const std::optional<T>& v, Each each) {
    u64(v ? 1 : 0);
    if (v) each(*v);
  }
  void optionalText(const std::optional<std::string>& v) {
    optional(v, [&](const std::string& s) { text(s); });
  }
  void optionalInt(const std::optional<int64_t>& v) {
    optional(v, [&](int64_t i) { i64(i); });
  }
  template <typename T, typename Each>
  void list(const std::vector<T>& v, Each each) {
    u64(v.size());
    for (const T& item : v) each(item);
  }
  std::string take() && { return std::move(out_); }
  std::string& bytes() { return out_; }

 private:
  std::string out_;
};

// Reads what EntryWriter wrote; after the first fault every read gives zero
// values and ok() is false.
class EntryReader {
 public:
  explicit EntryReader(std::string_view in) : in_(in) {}
  bool ok() const { return ok_; }
  bool atEnd() const { return in_.empty(); }

  uint64_t u64() {
    if (!need(8)) return 0;
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in_[static_cast<size_t>(i)]);
    in_.remove_prefix(8);
    return v;
  }
  int64_t i64() { return static_cast<int64_t>(u64()); }
  std::string text() {
    uint64_t n = u64();
    if (!need(n)) return {};
    std::string v(in_.substr(0, n));
    in_.remove_prefix(n);
    return v;
  }
  bool flag() {
    uint64_t v = u64();
    if (v > 1) ok_ = false;
    return v == 1;
  }
  std::optional<std::string> optionalText() {
    if (!flag()) return std::nullopt;
    return text();
  }
  std::optional<int64_t> optionalInt() {
    if (!flag()) return std::nullopt;
    return i64();
  }
  // A list's length: no item takes less than eight bytes, so a length the
  // rest cannot hold is a fault, not an allocation.
  size_t count() {
    uint64_t n = u64();
    if (n > in_.size() / 8) ok_ = false;
    return ok_ ? static_cast<size_t>(n) : 0;
  }
  template <typename T>
  T below(uint64_t limit) {
    uint64_t v = u64();
    if (v >= limit) ok_ = false;
    return static_cast<T>(ok_ ? v : 0);
  }

 private:
  bool need(uint64_t n) {
    if (ok_ && n > in_.size()) ok_ = false;
    return ok_;
  }
  std::string_view in_;
  bool ok_ = true;
};

void writeHistoryPoint(EntryWriter& w, const HistoryPoint& p) {
  w.i64(p.takenAt);
  w.text(p.started);
  w.list(p.databaseSizes, [&](const Reading& r) {
    w.text(r.name);
    w.i64(r.value);
  });
  w.optionalInt(p.totalBytes);
  w.optionalInt(p.oldestXidAge);
  w.list(p.counters, [&](const DatabaseCounters& c) {
    w.text(c.database);
    w.text(c.statsReset);
    w.optionalInt(c.commits);
    w.optionalInt(c.rollbacks);
    w.optionalInt(c.tempBytes);
  });
  w.optionalInt(p.connections);
  w.optional(p.statements, [&](const std::vector<StatementTime>& list) {
    w.list(list, [&](const StatementTime& s) {
      w.u64(s.key);
      w.u64(std::bit_cast<uint64_t>(s.totalMs));
    });
  });
  w.list(p.findings, [&](const std::pair<checks::Id, Severity>& f) {
    w.u64(static_cast<uint64_t>(f.first));
    w.u64(static_cast<uint64_t>(f.second));
  });
}

HistoryPoint readHistoryPoint(EntryReader& r) {
  HistoryPoint p;
  p.takenAt = r.i64();
  p.started = r.text();
  for (size_t n = r.count(); n > 0 && r.ok(); --n) {
    std::string name = r.text();
    p.databaseSizes.push_back({std::move(name), r.i64()});
  }
  p.totalBytes = r.optionalInt();
  p.oldestXidAge = r.optionalInt();
  for (size_t n = r.count(); n > 0 && r.ok(); --n) {
    DatabaseCounters& c = p.counters.emplace_back();
    c.database = r.text();
    c.statsReset = r.text();
    c.commits = r.optionalInt();
    c.rollbacks = r.optionalInt();
    c.tempBytes = r.optionalInt();
  }
  p.connections = r.optionalInt();
  if (r.flag()) {
    p.statements.emplace();
    for (size_t n = r.count(); n > 0 && r.ok(); --n) {
      uint64_t key = r.u64();
      p.statements->push_back({key, std::bit_cast<double>(r.u64())});
    }
  }
  for (size_t n = r.count(); n > 0 && r.ok(); --n) {
    auto check = r.below<checks::Id>(checks::kCount);
    p.findings.emplace_back(check, r.below<Severity>(kSeverities));
  }
  return p;
}

}  // namespace

std::string encodeEntry(const CacheEntry& e) {
  EntryWriter w;
  w.bytes() += kEntryMagic;
  w.u64(kEntryFormat);
  w.text(e.path);
  w.text(e.fingerprint);
  for (uint64_t v : {e.key.device, e.key.inode, e.key.size}) w.u64(v);
  w.i64(e.key.modifiedNs);
  w.i64(e.key.changedNs);
  const FleetSnapshot& s = e.snapshot;
  w.text(s.identity.host);
  w.optionalText(s.identity.port);
  w.optionalText(s.identity.dataDirectory);
  w.optionalText(s.identity.clusterName);
  w.text(s.identity.started);
  w.text(s.collectedAt);
  w.i64(s.takenAt);
  w.text(s.serverVersion);
  w.i64(s.versionNum);
  w.list(s.findings, [&](const FindingGroup& g) {
    w.u64(static_cast<uint64_t>(g.check));
    w.u64(static_cast<uint64_t>(g.severity));
    w.u64(g.rows);
    w.list(g.objects, [&](const std::string& o) { w.text(o); });
  });
  writeHistoryPoint(w, s.point);
  w.u64(entryChecksum(w.bytes()));
  return std::move(w).take();
}

std::optional<CacheEntry> decodeEntry(std::string_view bytes) {
  if (!bytes.starts_with(kEntryMagic) || bytes.size() < kEntryMagic.size() + 8) return std::nullopt;
  std::string_view body = bytes.substr(0, bytes.size() - 8);
  EntryReader sum(bytes.substr(body.size()));
  if (sum.u64() != entryChecksum(body)) return std::nullopt;
  EntryReader r(body.substr(kEntryMagic.size()));
  if (r.u64() != kEntryFormat) return std::nullopt;
  CacheEntry e;
  e.path = r.text();
  e.fingerprint = r.text();
  e.key.device = r.u64();
  e.key.inode = r.u64();
  e.key.size = r.u64();
  e.key.modifiedNs = r.i64();
  e.key.changedNs = r.i64();
  FleetSnapshot& s = e.snapshot;
  s.identity.host = r.text();
  s.identity.port = r.optionalText();
  s.identity.dataDirectory = r.optionalText();
  s.identity.clusterName = r.optionalText();
  s.identity.started = r.text();
  s.collectedAt = r.text();
  s.takenAt = r.i64();
  s.serverVersion = r.text();
  s.versionNum = r.i64();
  for (size_t n = r.count(); n > 0 && r.ok(); --n) {
    FindingGroup& g = s.findings.emplace_back();
    g.check = r.below<checks::Id>(checks::kCount);
    g.severity = r.below<Severity>(kSeverities);
    g.rows = r.u64();
    for (size_t m = r.count(); m > 0 && r.ok(); --m) g.objects.push_back(r.text());
  }
  s.point = readHistoryPoint(r);
  if (!r.ok() || !r.atEnd()) return std::nullopt;
  return e;
}

}  // namespace inspect
