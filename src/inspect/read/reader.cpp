// SPDX-License-Identifier: Apache-2.0
#include "inspect/read/reader.hpp"


#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_set>

#include "base/file.hpp"
#include "base/number.hpp"
#include "base/quote.hpp"
#include "inspect/read/column_lists.hpp"
#include "inspect/text/numbers.hpp"
#include "snapshot/keys.hpp"

namespace inspect {
namespace {

using Json = nlohmann::json;
namespace key = snapshot::key;

// The format nests about seven levels deep.
constexpr size_t kMaxDepth = 64;

// What the value being read belongs to. Every container of the document is
// one level; members the reader does not know are skipped whole.
enum class Frame { Top, Root, Options, Meta, Results, Check, Result, Columns, Rows, Row, Error, Databases, Database, Skip };

struct Level {
  Frame frame;
  std::string key;   // objects: the member being read
  size_t count = 0;  // arrays: elements begun so far
};

// The kinds of JSON value, as error messages name them.
constexpr const char* kNull = "null";
constexpr const char* kBoolean = "boolean";
constexpr const char* kNumber = "number";
constexpr const char* kString = "string";
constexpr const char* kObject = "object";
constexpr const char* kArray = "array";

// What a member or element should be, as error messages say it.
constexpr const char* kWantObject = "an object";
constexpr const char* kWantArray = "an array";
constexpr const char* kWantString = "a string";
constexpr const char* kWantBoolean = "a boolean";
constexpr const char* kWantInteger = "an integer";

// Where a value goes.
enum class Slot {
  Root, Ignored,
  Collector, CollectedAt, Host, Client, Email, Options, Meta, Cluster, Databases, Format,
  NoQueryText, RamBytes,
  ServerVersion, VersionNum, InRecovery, Superuser, StatsPriv, ConnectedAs, Tls, DurationMs,
  Check, Result, Error, Columns, Rows, Column, Row, Cell, ErrorCode, ErrorMessage,
  Database, DatabaseName, DatabaseError, Results,
};

struct Target {
  Slot slot;
  const char* want;
};

struct Member {
  std::string_view key;
  Target target;
};

constexpr Member kRootMembers[] = {
    {key::kFormat, {Slot::Format, kWantInteger}},       {key::kCollector, {Slot::Collector, kWantString}},
    {key::kCollectedAt, {Slot::CollectedAt, kWantString}}, {key::kHost, {Slot::Host, kWantString}},
    {key::kClient, {Slot::Client, kWantString}},        {key::kEmail, {Slot::Email, kWantString}},
    {key::kOptions, {Slot::Options, kWantObject}},      {key::kMeta, {Slot::Meta, kWantObject}},
    {key::kCluster, {Slot::Cluster, kWantObject}},      {key::kDatabases, {Slot::Databases, "an array or null"}},
};
constexpr Member kOptionsMembers[] = {
    {key::kNoQueryText, {Slot::NoQueryText, kWantBoolean}},
    {key::kRamBytes, {Slot::RamBytes, kWantInteger}},
};
constexpr Member kMetaMembers[] = {
    {key::kServerVersion, {Slot::ServerVersion, kWantString}}, {key::kVersionNum, {Slot::VersionNum, kWantInteger}},
    {key::kInRecovery, {Slot::InRecovery, kWantBoolean}},      {key::kSuperuser, {Slot::Superuser, kWantBoolean}},
    {key::kStatsPriv, {Slot::StatsPriv, kWantBoolean}},        {key::kConnectedAs, {Slot::ConnectedAs, kWantString}},
    {key::kTls, {Slot::Tls, kWantBoolean}},                     {key::kDurationMs, {Slot::DurationMs, kWantInteger}},
};
constexpr Member kCheckMembers[] = {
    {key::kResult, {Slot::Result, kWantObject}},
    {key::kError, {Slot::Error, kWantObject}},
};
constexpr Member kResultMembers[] = {
    {key::kColumns, {Slot::Columns, kWantArray}},
    {key::kRows, {Slot::Rows, kWantArray}},
};
constexpr Member kErrorMembers[] = {
    {key::kCode, {Slot::ErrorCode, kWantString}},
    {key::kMessage, {Slot::ErrorMessage, kWantString}},
};
constexpr Member kDatabaseMembers[] = {
    {key::kName, {Slot::DatabaseName, kWantString}},
    {key::kError, {Slot::DatabaseError, kWantString}},
    {key::kResults, {Slot::Results, kWantObject}},
};

template <size_t N>
Target lookup(const Member (&members)[N], std::string_view key) {
  for (const Member& m : members) {
    if (m.key == key) return m.target;
  }
  return {Slot::Ignored, nullptr};
}

// A number of a budget, as messages give it: "262,144".
std::string counted(size_t n) { return groupDigits(static_cast<int64_t>(n)); }

// What the parser has read of the text so far.
struct TextRead {
  base::ByteSource& source;
  size_t bytes = 0;    // delivered to the parser
  bool ended = false;  // the source has no more
  bool blank = true;   // nothing but blanks so far
  std::string limit;   // the budget that ended the text early, if one did
  bool stopped = false;  // the parser asked for more past that point
};

// Where the text stands, as far as the budgets need to know: the JSON
// parser keeps every byte from the start of the last string or number on.
class TextBudget {
 public:
  explicit TextBudget(const ReadBudget& budget) : budget_(budget) {}

  // Appends to out the bytes of piece that the parser is to read, blanks
  // past kKeptBlanks dropped; false, with the limit that ended it, at the
  // byte that would pass a budget.
  bool take(std::string_view piece, std::string& out, std::string& limit) {
    // What lies past the budget is not read; what lies before it is, so that
    // an error of the text there comes first.
    const bool over = piece.size() > budget_.jsonBytes - fed_;
    if (over) piece = piece.substr(0, budget_.jsonBytes - fed_);
    fed_ += piece.size();
    if (!filter(piece, out, limit)) return false;
    if (over) limit = "more than " + base::binarySize(budget_.jsonBytes) + " of JSON, more than this program reads";
    return !over;
  }

 private:
  bool filter(std::string_view piece, std::string& out, std::string& limit) {
    for (size_t i = 0; i < piece.size();) {
      // A string's text goes on whole up to its next quote or backslash, a
      // run of blanks past kKeptBlanks is passed over whole: no byte-by-byte
      // work where most of the bytes are.
      if (inString_ && !escape_) {
        size_t stop = piece.find_first_of("\"\\", i);
        size_t upTo = stop == std::string_view::npos ? piece.size() : stop;
        size_t n = std::min(upTo - i, budget_.token - held_);  // to the byte that passes it, as one at a time
        out.append(piece.substr(i, n));
        if (!hold(upTo - i, limit)) return false;
        i = upTo;
        if (i == piece.size()) break;
      } else if (!inString_ && blanks_ >= kKeptBlanks && isBlank(piece[i])) {
        while (i < piece.size() && isBlank(piece[i])) ++i;
        continue;
      }
      char c = piece[i++];
      if (inString_) {
        if (escape_) {
          escape_ = false;
        } else if (c == '\\') {
          escape_ = true;
        } else if (c == '"') {
          inString_ = false;
        }
      } else if (isBlank(c)) {
        inNumber_ = false;
        ++blanks_;
      } else {
        blanks_ = 0;
        bool digit = c >= '0' && c <= '9';
        if (c == '"') {
          inString_ = true;
          inNumber_ = false;
          held_ = 0;
        } else if (!inNumber_ && (digit || c == '-')) {
          inNumber_ = true;
          held_ = 0;
        } else if (!(digit || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E')) {
          inNumber_ = false;
        }
      }
      if (!hold(1, limit)) return false;
      out.push_back(c);
    }
    return true;
  }

  static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  // Counts n bytes more held; false past the budget.
  bool hold(size_t n, std::string& limit) {
    if ((held_ += n) <= budget_.token) return true;
    limit = "a string or token longer than " + base::binarySize(budget_.token) + ", more than a snapshot holds";
    return false;
  }

  const ReadBudget& budget_;
  size_t fed_ = 0;     // bytes of the source
  size_t held_ = 0;    // bytes the parser holds
  size_t blanks_ = 0;  // of the run outside strings
  bool inString_ = false, escape_ = false, inNumber_ = false;
};

// The text as the parser reads it, a character at a time, from the pieces
// of its source, within the budgets. A default-made cursor is the end.
class TextCursor {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TextCursor() = default;
  TextCursor(TextRead& read, TextBudget& budget, std::string& buffer) : read_(&read), budget_(&budget), buffer_(&buffer) {
    fetch();
  }
  const char& operator*() const { return *at_; }
  TextCursor& operator++() {
    if (++at_ == end_) fetch();
    return *this;
  }
  bool operator==(const TextCursor& o) const { return at_ == o.at_; }

 private:
  void fetch() {
    at_ = end_ = nullptr;
    buffer_->clear();
    while (buffer_->empty() && read_->limit.empty()) {
      std::string_view piece = read_->source.next();
      if (piece.empty()) {
        read_->ended = true;
        return;
      }
      if (read_->blank) read_->blank = piece.find_first_not_of(" \t\r\n") == std::string_view::npos;
      budget_->take(piece, *buffer_, read_->limit);
    }
    if (buffer_->empty()) {  // a budget ended the text
      read_->stopped = true;
      return;
    }
    at_ = buffer_->data();
    end_ = at_ + buffer_->size();
    read_->bytes += buffer_->size();
  }

  TextRead* read_ = nullptr;
  TextBudget* budget_ = nullptr;
  std::string* buffer_ = nullptr;
  const char* at_ = nullptr;
  const char* end_ = nullptr;
};

// The SAX handler: builds the document while the parser walks the text.
// Each callback returns false to stop the parse at the first error.
class Builder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  Builder(Document& s, const TextRead& text, const ReadBudget& budget) : snap_(s), text_(text), budget_(budget) {
    levels_.push_back({Frame::Top, {}, 0});
  }

  const std::string& error() const { return error_; }

  bool null() {
    Target t = next();
    switch (t.slot) {
      case Slot::Cell: return addCell(std::nullopt);
      case Slot::Databases:
        seenDatabases_ = true;
        return true;
      case Slot::Columns:
      case Slot::Rows:  // as an empty list
      case Slot::Ignored: return true;
      default: return unexpected(t, kNull);
    }
  }

  bool boolean(bool v) {
    Target t = next();
    bool* dst = nullptr;
    switch (t.slot) {
      case Slot::NoQueryText: dst = &snap_.noQueryText; break;
      case Slot::InRecovery: dst = &snap_.meta.inRecovery; break;
      case Slot::Superuser: dst = &snap_.meta.superuser; break;
      case Slot::StatsPriv: dst = &snap_.meta.statsPriv; break;
      case Slot::Tls: dst = &snap_.meta.tls; break;
      case Slot::Ignored: return true;
      default: return unexpected(t, kBoolean);
    }
    *dst = v;
    return true;
  }

  // A number ends at the first byte past it: one that a budget cut short
  // reads as a whole shorter number, so it is no number at all.
  bool number_integer(number_integer_t v) { return text_.stopped ? fail(text_.limit) : integer(next(), v); }

  bool number_unsigned(number_unsigned_t v) {
    if (text_.stopped) return fail(text_.limit);
    Target t = next();
    if (v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return integer(t, static_cast<int64_t>(v));
    if (t.slot == Slot::Ignored) return true;
    return t.want == kWantInteger ? fail("integer out of range") : unexpected(t, kNumber);
  }

  bool number_float(number_float_t, const string_t& literal) {
    if (text_.stopped) return fail(text_.limit);
    Target t = next();
    if (t.slot == Slot::Ignored) return true;
    return t.want == kWantInteger ? fail("expected an integer, found " + base::shortened(literal)) : unexpected(t, kNumber);
  }

  bool string(string_t& v) {
    Target t = next();
    std::string* dst = nullptr;
    switch (t.slot) {
      case Slot::Cell: return addCell(v);
      case Slot::Column:
        if (columns_.size() == kMaxColumns) return fail(tooManyColumns());
        columns_.push_back(std::move(v));
        return true;
      case Slot::Collector: dst = &snap_.collector; break;
      case Slot::CollectedAt: dst = &snap_.collectedAt; break;
      case Slot::Host: dst = &snap_.host; break;
      case Slot::Client: dst = &snap_.client; break;
      case Slot::Email: dst = &snap_.email; break;
      case Slot::ServerVersion: dst = &snap_.meta.serverVersion; break;
      case Slot::ConnectedAs: dst = &snap_.meta.connectedAs; break;
      case Slot::ErrorCode: dst = &check_->error->code; break;
      case Slot::ErrorMessage: dst = &check_->error->message; break;
      case Slot::DatabaseName: dst = &snap_.databases.back().name; break;
      case Slot::DatabaseError:
        snap_.databases.back().connectError = std::move(v);
        return true;
      case Slot::Ignored: return true;
      default: return unexpected(t, kString);
    }
    *dst = std::move(v);
    return true;
  }

  bool binary(binary_t&) { return fail("unexpected binary value"); }

  bool start_object(size_t) {
    Target t = next();
    if (levels_.size() > kMaxDepth) return fail(tooDeep());
    Frame frame;
    switch (t.slot) {
      case Slot::Root: frame = Frame::Root; break;
      case Slot::Options: frame = Frame::Options; break;
      case Slot::Meta:
        seenMeta_ = true;
        frame = Frame::Meta;
        break;
      case Slot::Cluster:
        seenCluster_ = true;
        results_ = &snap_.cluster;
        checkNames_.clear();
        frame = Frame::Results;
        break;
      case Slot::Results:
        results_ = &snap_.databases.back().results;
        checkNames_.clear();
        frame = Frame::Results;
        break;
      case Slot::Check:
        if (++checks_ > budget_.checks) {
          return fail("more than " + counted(budget_.checks) + " check results, more than a snapshot holds");
        }
        if (!checkNames_.insert(levels_.back().key).second) return fail("the check appears twice");
        check_ = &results_->emplace_back();
        check_->name = levels_.back().key;
        check_->check = checks::find(check_->name);
        frame = Frame::Check;
        break;
      case Slot::Result:
        table_ = &check_->table.emplace();
        columns_.clear();
        tableCells_ = 0;
        frame = Frame::Result;
        break;
      case Slot::Error:
        check_->error.emplace();
        frame = Frame::Error;
        break;
      case Slot::Database:
        if (snap_.databases.size() == budget_.databases) {
          return fail("more than " + counted(budget_.databases) + " databases, more than a snapshot holds");
        }
        snap_.databases.emplace_back();
        frame = Frame::Database;
        break;
      case Slot::Ignored: frame = Frame::Skip; break;
      default: return unexpected(t, kObject);
    }
    levels_.push_back({frame, {}, 0});
    return true;
  }

  bool key(string_t& k) {
    if (levels_.back().frame == Frame::Skip) return true;  // skipped members cost nothing
    if (k.size() > budget_.key) return fail("a member name longer than " + base::binarySize(budget_.key) + ", more than a snapshot holds");
    levels_.back().key = std::move(k);
    return true;
  }

  bool end_object() {
    Frame done = levels_.back().frame;
    levels_.pop_back();
    switch (done) {
      case Frame::Root: return checkRoot();
      case Frame::Result: return finishTable();
      case Frame::Database: return checkDatabaseName();
      default: return true;
    }
  }

  bool start_array(size_t) {
    Target t = next();
    if (levels_.size() > kMaxDepth) return fail(tooDeep());
    Frame frame;
    switch (t.slot) {
      case Slot::Databases:
        seenDatabases_ = true;
        frame = Frame::Databases;
        break;
      case Slot::Columns: frame = Frame::Columns; break;
      case Slot::Rows: frame = Frame::Rows; break;
      case Slot::Row:
        rowCells_ = 0;
        frame = Frame::Row;
        break;
      case Slot::Ignored: frame = Frame::Skip; break;
      default: return unexpected(t, kArray);
    }
    levels_.push_back({frame, {}, 0});
    return true;
  }

  bool end_array() {
    Frame done = levels_.back().frame;
    levels_.pop_back();
    return done == Frame::Row ? endRow() : true;
  }

  bool parse_error(size_t position, const std::string&, const nlohmann::detail::exception& e) {
    // A budget ended the text where the parser stopped; an error before that
    // point is the text's own.
    if (text_.stopped) return fail(text_.limit);
    // The parser's message without its bracketed identifier, and of what it
    // last read (up to a whole token) a short piece.
    std::string_view what = e.what();
    if (auto end = what.find("] "); !what.empty() && what.front() == '[' && end != what.npos) {
      what.remove_prefix(end + 2);
    }
    std::string message(what);
    constexpr std::string_view kLastRead = "; last read: '";
    if (auto at = message.find(kLastRead); at != std::string::npos) {
      std::string_view read = std::string_view(message).substr(at + kLastRead.size());
      if (read.ends_with('\'')) read.remove_suffix(1);
      message = message.substr(0, at + kLastRead.size()) + base::shortened(read) + "'";
    }
    // The parser stopped at the end of the text: the text is incomplete.
    bool cutOff = text_.ended && position >= text_.bytes;
    error_ = (cutOff ? "cut off: " : "invalid JSON: ") + message;
    return false;
  }

 private:
  // Where the next value goes, from the level it stands in and its key.
  // Counts the element when the level is an array: call once per value.
  Target next() {
    Level& l = levels_.back();
    switch (l.frame) {
      case Frame::Top: return {Slot::Root, kWantObject};
      case Frame::Root: return lookup(kRootMembers, l.key);
      case Frame::Options: return lookup(kOptionsMembers, l.key);
      case Frame::Meta: return lookup(kMetaMembers, l.key);
      case Frame::Results: return {Slot::Check, kWantObject};
      case Frame::Check: return lookup(kCheckMembers, l.key);
      case Frame::Result: return lookup(kResultMembers, l.key);
      case Frame::Error: return lookup(kErrorMembers, l.key);
      case Frame::Database: return lookup(kDatabaseMembers, l.key);
      case Frame::Columns: ++l.count; return {Slot::Column, kWantString};
      case Frame::Rows: ++l.count; return {Slot::Row, kWantArray};
      case Frame::Row: ++l.count; return {Slot::Cell, "a string or null"};
      case Frame::Databases: ++l.count; return {Slot::Database, kWantObject};
      case Frame::Skip: break;
    }
    return {Slot::Ignored, nullptr};
  }

  bool integer(Target t, int64_t v) {
    switch (t.slot) {
      case Slot::Format:
        if (v != 1) return fail("unsupported snapshot format " + std::to_string(v) + " (this program reads format 1)");
        snap_.format = v;
        return true;
      case Slot::RamBytes: snap_.ramBytes = v; return true;
      case Slot::VersionNum: snap_.meta.versionNum = v; return true;
      case Slot::DurationMs: snap_.meta.durationMs = v; return true;
      case Slot::Ignored: return true;
      default: return unexpected(t, kNumber);
    }
  }

  bool addCell(std::optional<std::string_view> v) {
    if (rowCells_ == kMaxColumns) return fail(tooManyColumns());
    if (++tableCells_ > budget_.tableCells) {
      return fail("a result of more than " + counted(budget_.tableCells) + " values, more than a check returns");
    }
    if (++cells_ > budget_.cells) {
      return fail("more than " + counted(budget_.cells) + " result values, more than a snapshot holds");
    }
    ++rowCells_;
    return table_->addCell(v) || fail("result too large to read");
  }

  // Every row has one value per column. Rows may come before the columns:
  // then they agree with the first row, and it with the columns at the end.
  bool endRow() {
    size_t width = !columns_.empty() ? columns_.size()
                   : table_->rowCount() == 0  ? rowCells_
                                              : firstRowCells_;
    if (table_->rowCount() == 0) firstRowCells_ = rowCells_;
    if (rowCells_ != width) return fail(widthMismatch(rowCells_, width));
    table_->endRow();
    return true;
  }

  bool finishTable() {
    if (table_->rowCount() > 0 && firstRowCells_ != columns_.size()) {
      return fail(widthMismatch(firstRowCells_, columns_.size()));
    }
    // The list of columns just read, as an earlier table holds it if one does.
    auto columns = columnLists_.intern(std::move(columns_), budget_.columnNames);
    if (!columns) return fail("more than " + counted(budget_.columnNames) + " column names, more than a snapshot holds");
    table_->setColumns(std::move(columns));
    table_->finish();
    return true;
  }

  bool checkDatabaseName() {
    const std::string& name = snap_.databases.back().name;
    if (databaseNames_.insert(name).second) return true;
    return fail("database \"" + base::shortened(name) + "\" appears twice");
  }

  static std::string tooDeep() { return "nested deeper than " + std::to_string(kMaxDepth) + " levels"; }
  static std::string tooManyColumns() {
    return "more than " + std::to_string(kMaxColumns) + " columns, which no query returns";
  }

  static std::string widthMismatch(size_t cells, size_t columns) {
    return "a row has " + std::to_string(cells) + " values for " + std::to_string(columns) + " columns";
  }

  bool checkRoot() {
    const char* missing = snap_.format == 0 ? "format"
                          : !seenMeta_      ? "meta"
                          : !seenCluster_   ? "cluster"
                          : !seenDatabases_ ? "databases"
                                            : nullptr;
    if (missing) error_ = std::string("not a snapshot: no \"") + missing + "\" member";
    return missing == nullptr;
  }

  bool unexpected(Target t, const char* found) {
    if (t.slot == Slot::Root) {
      return fail(std::string("not a snapshot: the document is ") + (found == kArray || found == kObject ? "an " : "a ") +
                  found);
    }
    return fail(std::string("expected ") + t.want + ", found " + found);
  }

  // The path of the value being read, e.g. databases[2].results.no_pk.result.rows[7].
  std::string path() const {
    std::string p;
    for (const Level& l : levels_) {
      switch (l.frame) {
        case Frame::Top:
        case Frame::Skip: break;
        case Frame::Columns:
        case Frame::Rows:
        case Frame::Row:
        case Frame::Databases:
          p += '[';
          p += std::to_string(l.count > 0 ? l.count - 1 : 0);
          p += ']';
          break;
        default:
          if (l.key.empty()) break;
          if (!p.empty()) p += '.';
          p += base::shortened(l.key);
      }
    }
    return p;
  }

  bool fail(std::string what) {
    std::string where = path();
    error_ = where.empty() ? std::move(what) : where + ": " + what;
    return false;
  }

  Document& snap_;
  const TextRead& text_;
  const ReadBudget& budget_;
  std::vector<Level> levels_;
  CheckResults* results_ = nullptr;    // the results object being read
  CheckResult* check_ = nullptr;  // the check being read
  Table* table_ = nullptr;        // its result being read
  Columns columns_;               // the column names of that result
  std::unordered_set<std::string> checkNames_;  // of the results object being read
  std::unordered_set<std::string> databaseNames_;
  ColumnLists columnLists_;
  size_t rowCells_ = 0;           // values of the row being read
  size_t firstRowCells_ = 0;
  size_t tableCells_ = 0;         // of the result being read
  size_t cells_ = 0, checks_ = 0;  // of the document
  bool seenMeta_ = false, seenCluster_ = false, seenDatabases_ = false;
  std::string error_;
};

}  // namespace

base::Expected<Document> parseSnapshot(std::string_view json, const ReadBudget& budget) {
  base::BytesSource text(json);
  return parseSnapshot(text, budget);
}

base::Expected<Document> parseSnapshot(base::ByteSource& text, const ReadBudget& budget) {
  Document s;
  TextRead read{text, 0, false, true, {}, false};
  TextBudget held(budget);
  std::string buffer;
  buffer.reserve(base::kSourcePiece);
  Builder b(s, read, budget);
  if (!Json::sax_parse(TextCursor(read, held, buffer), TextCursor(), &b)) {
    return base::fail(read.ended && read.blank ? "empty file, not a snapshot" : b.error());
  }
  return s;
}

}  // namespace inspect
