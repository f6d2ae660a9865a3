// SPDX-License-Identifier: Apache-2.0
#include "inspect/read/whole_reader.hpp"

#include <simdjson.h>

#include <array>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_set>

#include "inspect/read/column_lists.hpp"
#include "snapshot/keys.hpp"

namespace inspect {
namespace {

namespace key = snapshot::key;
using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::object;

// Far below the streaming reader's 64 levels: whatever this parser
// accepts, that one does too (a snapshot nests about seven).
constexpr size_t kWholeMaxDepth = 32;

class WholeBuilder {
 public:
  WholeBuilder(Document& doc, const ReadBudget& budget) : doc_(doc), budget_(budget) {}

  bool root(element e) {
    static constexpr std::array<std::string_view, 10> kNames = {
        key::kFormat, key::kCollector, key::kCollectedAt, key::kHost, key::kClient,
        key::kEmail,  key::kOptions,   key::kMeta,        key::kCluster, key::kDatabases};
    std::array<bool, 10> seen{};
    bool read = members(e, kNames, seen, [&](size_t at, element v) {
      switch (at) {
        case 0: return integer(v, doc_.format) && doc_.format == 1;
        case 1: return text(v, doc_.collector);
        case 2: return text(v, doc_.collectedAt);
        case 3: return text(v, doc_.host);
        case 4: return text(v, doc_.client);
        case 5: return text(v, doc_.email);
        case 6: return options(v);
        case 7: return meta(v);
        case 8: return results(v, doc_.cluster);
        default: return databases(v);
      }
    });
    return read && seen[0] && seen[7] && seen[8] && seen[9];
  }

 private:
  static bool integer(element e, int64_t& out) {
    if (e.is_int64()) return !e.get_int64().get(out);
    return false;  // a float, an unsigned integer past int64, or no number: the streaming reader's to say
  }

  static bool text(element e, std::string& out) {
    std::string_view v;
    if (e.get_string().get(v)) return false;
    out = v;
    return true;
  }

  static bool boolean(element e, bool& out) { return !e.get_bool().get(out); }

  // Each member of the object e: the reader's own by their place in names,
  // each at most once (seen), to each(place, value); the others skipped.
  // False for no object, a name the streaming reader would refuse or take
  // twice, or a value each refuses.
  template <size_t N, class Each>
  bool members(element e, const std::array<std::string_view, N>& names, std::array<bool, N>& seen, Each each) {
    object o;
    if (e.get_object().get(o)) return false;
    for (auto [name, v] : o) {
      if (name.size() > budget_.key) return false;
      size_t at = 0;
      while (at < N && names[at] != name) ++at;
      if (at == N) continue;
      if (seen[at] || !each(at, v)) return false;
      seen[at] = true;
    }
    return true;
  }
  template <size_t N, class Each>
  bool members(element e, const std::array<std::string_view, N>& names, Each each) {
    std::array<bool, N> seen{};
    return members(e, names, seen, each);
  }

  bool options(element e) {
    static constexpr std::array<std::string_view, 2> kNames = {key::kNoQueryText, key::kRamBytes};
    return members(e, kNames, [&](size_t at, element v) { return at == 0 ? boolean(v, doc_.noQueryText) : integer(v, doc_.ramBytes); });
  }

  bool meta(element e) {
    static constexpr std::array<std::string_view, 8> kNames = {key::kServerVersion, key::kVersionNum, key::kInRecovery,
                                                               key::kSuperuser,     key::kStatsPriv,  key::kConnectedAs,
                                                               key::kTls,           key::kDurationMs};
    Meta& m = doc_.meta;
    return members(e, kNames, [&](size_t at, element v) {
      switch (at) {
        case 0: return text(v, m.serverVersion);
        case 1: return integer(v, m.versionNum);
        case 2: return boolean(v, m.inRecovery);
        case 3: return boolean(v, m.superuser);
        case 4: return boolean(v, m.statsPriv);
        case 5: return text(v, m.connectedAs);
        case 6: return boolean(v, m.tls);
        default: return integer(v, m.durationMs);
      }
    });
  }

  bool results(element e, CheckResults& out) {
    object o;
    if (e.get_object().get(o)) return false;
    std::unordered_set<std::string_view> names;
    for (auto [name, v] : o) {
      if (name.size() > budget_.key || ++checks_ > budget_.checks || !names.insert(name).second) return false;
      CheckResult& c = out.emplace_back();
      c.name = name;
      c.check = checks::find(c.name);
      if (!check(v, c)) return false;
    }
    return true;
  }

  bool check(element e, CheckResult& c) {
    static constexpr std::array<std::string_view, 2> kNames = {key::kResult, key::kError};
    return members(e, kNames, [&](size_t at, element v) { return at == 0 ? table(v, c.table.emplace()) : error(v, c.error.emplace()); });
  }

  bool error(element e, QueryError& out) {
    static constexpr std::array<std::string_view, 2> kNames = {key::kCode, key::kMessage};
    return members(e, kNames, [&](size_t at, element v) { return text(v, at == 0 ? out.code : out.message); });
  }

  // Columns and rows in either order; every row as wide as the columns.
  bool table(element e, Table& t) {
    static constexpr std::array<std::string_view, 2> kNames = {key::kColumns, key::kRows};
    Columns columns;
    std::optional<size_t> width;
    size_t cells = 0;
    auto row = [&](element item) {
      array values;
      if (item.get_array().get(values)) return false;
      size_t n = 0;
      for (element cell : values) {
        if (n++ == kMaxColumns || ++cells > budget_.tableCells || ++cells_ > budget_.cells) return false;
        std::string_view value;
        if (cell.is_null()) {
          if (!t.addCell(std::nullopt)) return false;
        } else if (cell.get_string().get(value) || !t.addCell(value)) {
          return false;
        }
      }
      if (width && *width != n) return false;
      width = n;
      t.endRow();
      return true;
    };
    auto column = [&](element item) {
      std::string_view name;
      if (columns.size() == kMaxColumns || item.get_string().get(name)) return false;
      columns.emplace_back(name);
      return true;
    };
    bool read = members(e, kNames, [&](size_t at, element v) {
      array list;
      if (v.is_null()) return true;
      if (v.get_array().get(list)) return false;
      for (element item : list) {
        if (!(at == 0 ? column(item) : row(item))) return false;
      }
      return true;
    });
    if (!read || (width && *width != columns.size())) return false;
    auto list = columnLists_.intern(std::move(columns), budget_.columnNames);
    if (!list) return false;
    t.setColumns(std::move(list));
    t.finish();
    return true;
  }

  bool databases(element e) {
    if (e.is_null()) return true;
    array list;
    if (e.get_array().get(list)) return false;
    for (element item : list) {
      if (doc_.databases.size() == budget_.databases || !database(item, doc_.databases.emplace_back())) return false;
      if (!databaseNames_.insert(doc_.databases.back().name).second) return false;
    }
    return true;
  }

  bool database(element e, DatabaseSection& db) {
    static constexpr std::array<std::string_view, 3> kNames = {key::kName, key::kError, key::kResults};
    return members(e, kNames, [&](size_t at, element v) {
      return at == 0 ? text(v, db.name) : at == 1 ? text(v, db.connectError.emplace()) : results(v, db.results);
    });
  }

  Document& doc_;
  const ReadBudget& budget_;
  size_t cells_ = 0, checks_ = 0;  // of the document
  std::set<std::string> databaseNames_;
  ColumnLists columnLists_;
};

}  // namespace

std::optional<Document> parseWholeSnapshot(std::string& json, const ReadBudget& budget) {
  // Within the streaming reader's budgets for the text and for a single
  // token, whatever its tokens: a text this small cannot pass them.
  if (json.size() > kWholeTextBytes || json.size() > budget.jsonBytes || json.size() > budget.token) return std::nullopt;
  json.reserve(json.size() + simdjson::SIMDJSON_PADDING);
  // One parser a thread, kept for the next file: its memory is made once.
  thread_local simdjson::dom::parser parser;
  if (parser.max_depth() != kWholeMaxDepth && parser.allocate(kWholeTextBytes, kWholeMaxDepth)) return std::nullopt;
  element root;
  if (parser.parse(json.data(), json.size(), false).get(root)) return std::nullopt;
  Document doc;
  if (!WholeBuilder(doc, budget).root(root)) return std::nullopt;
  return doc;
}

}  // namespace inspect
