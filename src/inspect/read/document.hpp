// SPDX-License-Identifier: Apache-2.0
#pragma once
// A snapshot as the inspector holds it: compact, read-only after loading.
// A snapshot can hold tens of megabytes of result rows, so a result keeps
// all its cell texts in one buffer and each cell as an offset and a length.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checks/catalogue.hpp"
#include "snapshot/snapshot.hpp"

namespace inspect {

using Columns = std::vector<std::string>;

// One check's result set: column names and rows of nullable texts. Tables
// with the same columns share one list of them: a snapshot of thousands of
// databases holds the same few lists thousands of times.
class Table {
 public:
  const Columns& columns() const;
  size_t rowCount() const { return rowCount_; }

  // The cell's text, or nullopt for SQL NULL.
  std::optional<std::string_view> cell(size_t row, size_t col) const;
  // The cell's text; "" for NULL.
  std::string_view text(size_t row, size_t col) const { return cell(row, col).value_or(std::string_view()); }
  // The position of the column of that name (the last one when it repeats).
  std::optional<size_t> column(std::string_view name) const;
  // text() of the named column; "" when there is no such column.
  std::string_view text(size_t row, std::string_view col) const;

  // Building, as the reader meets the document. addCell fails (returns
  // false) when the texts outgrow what an offset can address.
  void setColumns(std::shared_ptr<const Columns> columns) { columns_ = std::move(columns); }
  bool addCell(std::optional<std::string_view> value);
  void endRow() { ++rowCount_; }
  // Gives back the spare room of the buffers once the table is complete.
  void finish();
  size_t cellCount() const { return cells_.size(); }
  size_t textBytes() const { return texts_.size(); }

 private:
  struct Span {
    uint32_t offset;
    uint32_t length;  // kNull for SQL NULL
  };
  static constexpr uint32_t kNull = UINT32_MAX;

  std::shared_ptr<const Columns> columns_;
  std::vector<Span> cells_;  // row by row
  std::string texts_;
  size_t rowCount_ = 0;
};

struct QueryError {
  std::string code;  // SQLSTATE; empty for a failure that was not the server's
  std::string message;
};

// The outcome of one check: its rows, or the error that stopped it.
struct CheckResult {
  std::string name;
  std::optional<checks::Id> check;  // none for a name the catalogue does not know
  std::optional<Table> table;
  std::optional<QueryError> error;
};

using CheckResults = std::vector<CheckResult>;

// The result of that check, or null.
const CheckResult* findCheck(const CheckResults& results, checks::Id check);

struct DatabaseSection {
  std::string name;
  std::optional<std::string> connectError;  // the database could not be visited
  CheckResults results;
};

// The server's identity as the collector recorded it.
using Meta = snapshot::Meta;

struct Document {
  int64_t format = 0;
  std::string collector;
  std::string collectedAt;
  std::string host;
  std::string client;
  std::string email;
  bool noQueryText = false;
  int64_t ramBytes = 0;
  Meta meta;
  CheckResults cluster;
  std::vector<DatabaseSection> databases;  // empty when the run visited none
};

}  // namespace inspect
