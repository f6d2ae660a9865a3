// SPDX-License-Identifier: Apache-2.0
#pragma once
// Every figure that the views and formats show of one snapshot, read once
// from its checks' rows: outside the review and these facts nothing reads
// rows for a figure (a test holds to it). The texts are views into the
// document, valid while it lives.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "inspect/read/document.hpp"

namespace inspect {

struct ConnectionCounts {
  std::optional<int64_t> total, active, idle, idleTx, max, reserved;
};

// The connections ordinary roles may open: max_connections less those
// reserved for superusers ("Connections and Authentication"), where both
// are known and the reserved are fewer.
std::optional<int64_t> usableConnections(std::optional<int64_t> max, std::optional<int64_t> reserved);

struct XidAge {
  std::string_view database;
  std::optional<int64_t> age;
};

struct Sender {
  std::string_view applicationName, client;
  std::optional<int64_t> lagBytes, lagSeconds;
};

struct SlotWal {
  std::string_view slot;
  std::optional<int64_t> retainedBytes;
  std::optional<bool> active;  // none where the cell holds no boolean
};

struct TableSize {
  std::string_view schema, table, size;  // size as the server wrote it
  std::optional<int64_t> bytes;
};

struct DeadRows {
  std::string_view schema, table;
  std::optional<int64_t> rows;
  std::string_view share;  // of the table, in percent
};

struct DatabaseInventory {
  std::string_view size, encoding, collation, statsReset;  // size as the server wrote it
  std::optional<int64_t> bytes;
};

struct DatabaseFacts {
  std::optional<DatabaseInventory> inventory;
  std::optional<std::string_view> extensions;
  std::vector<TableSize> tables;
  std::vector<DeadRows> dead;
};

struct ServerStart {
  std::string_view started, totalSize;
};

// Each member is there where its check was collected (a list may then be
// empty); databases stand as in the document.
struct SnapshotFacts {
  std::optional<ServerStart> server;
  std::optional<std::vector<ConnectionCounts>> connections;
  std::optional<std::vector<XidAge>> xidAges;
  std::optional<std::vector<Sender>> senders;
  std::optional<std::vector<std::optional<int64_t>>> standbyLags;
  std::optional<std::vector<SlotWal>> slots;
  std::vector<DatabaseFacts> databases;
};

SnapshotFacts factsOf(const Document& d);

}  // namespace inspect
