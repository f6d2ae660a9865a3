// SPDX-License-Identifier: Apache-2.0
#pragma once
// The member names of the snapshot document, for the writer that makes it
// and the reader that takes it apart.
#include <string_view>

namespace snapshot::key {

// The root object.
inline constexpr std::string_view kFormat = "format";
inline constexpr std::string_view kCollector = "collector";
inline constexpr std::string_view kCollectedAt = "collected_at";
inline constexpr std::string_view kHost = "host";
inline constexpr std::string_view kClient = "client";
inline constexpr std::string_view kEmail = "email";
inline constexpr std::string_view kOptions = "options";
inline constexpr std::string_view kMeta = "meta";
inline constexpr std::string_view kCluster = "cluster";
inline constexpr std::string_view kDatabases = "databases";
// "options"
inline constexpr std::string_view kNoQueryText = "no_query_text";
inline constexpr std::string_view kRamBytes = "ram_bytes";
// "meta"
inline constexpr std::string_view kServerVersion = "server_version";
inline constexpr std::string_view kVersionNum = "version_num";
inline constexpr std::string_view kInRecovery = "in_recovery";
inline constexpr std::string_view kSuperuser = "superuser";
inline constexpr std::string_view kStatsPriv = "stats_priv";
inline constexpr std::string_view kConnectedAs = "connected_as";
inline constexpr std::string_view kTls = "tls";
inline constexpr std::string_view kDurationMs = "duration_ms";
// A database of "databases".
inline constexpr std::string_view kName = "name";
inline constexpr std::string_view kResults = "results";
// A check's outcome, and its error (a database's error is a text).
inline constexpr std::string_view kResult = "result";
inline constexpr std::string_view kError = "error";
inline constexpr std::string_view kCode = "code";
inline constexpr std::string_view kMessage = "message";
// A result.
inline constexpr std::string_view kColumns = "cols";
inline constexpr std::string_view kRows = "rows";

}  // namespace snapshot::key
