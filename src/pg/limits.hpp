// SPDX-License-Identifier: Apache-2.0
#pragma once
// Every cap on what the program keeps of what a server sends, and why each
// lies where it does. A real server stays far below all of them; they bound
// what a broken or hostile peer (under sslmode=prefer anyone on the network
// path) can make the program hold. Beyond a cap a text is cut and ends in
// kCutMark, a message the program has no use for is skipped without being
// held, and a result set is refused ("result set too large: …", recorded
// like any failed check while the run goes on).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pg {

// The largest payload a backend message may announce: the protocol's own
// limit. Whatever a message is not kept for is skipped, not read into memory.
inline constexpr int64_t kMaxPayload = int64_t{1} << 30;

// What a cut text ends with.
inline constexpr std::string_view kCutMark = "\u2026[cut]";

// The start of a text that went on: without the part of a UTF-8 character
// it may end in, followed by kCutMark.
std::string markCut(std::string_view start);
// text when it is not longer than max, else markCut of its first max bytes.
std::string cutText(std::string_view text, size_t max);

// The bytes kept of an ErrorResponse, whose texts (message, detail, hint,
// context) come to a few lines; a longer one keeps its first fields, the
// last of them cut. NoticeResponses are never read.
inline constexpr size_t kMaxErrorResponse = size_t{64} << 10;

// An authentication request: a SASL mechanism list or a SCRAM message is a
// few hundred bytes. A longer one ends the connection attempt.
inline constexpr size_t kMaxAuthRequest = size_t{64} << 10;

// A ParameterStatus: a setting's name and value (server_version, TimeZone,
// application_name) take well under a kilobyte; a longer value is cut. A
// server reports about fifteen settings; those beyond kMaxParameters are
// dropped.
inline constexpr size_t kMaxParameterStatus = size_t{4} << 10;
inline constexpr size_t kMaxParameters = 256;

// A RowDescription: a select list has at most 1,664 columns, each named in at
// most 63 bytes of the server's encoding (at most three times that in UTF-8)
// and followed by 19 bytes. A longer description refuses its result set
// unread.
inline constexpr size_t kMaxRowDescription = size_t{512} << 10;

// The memory the result sets of a run may hold (as resultBytes counts it,
// error texts included): one check's, and all of them together. Real
// catalogues need a few megabytes.
inline constexpr size_t kMaxCheckResult = size_t{64} << 20;
inline constexpr size_t kMaxRunResults = size_t{512} << 20;

// The database list is read within kMaxCheckResult. The answers of the session
// set-up (none) and of the identity query (one row of five short values) are
// tiny by nature: the set-up's rows are dropped unread, and the identity may
// take kMaxIdentityResult.
inline constexpr size_t kMaxIdentityResult = size_t{16} << 10;

// The databases a run visits, in the server's order; any further ones are
// recorded as not visited. A visit is a connection and sixteen queries, a
// quarter of a second on a real server, so 10,000 take most of an hour, far
// beyond real clusters; it keeps a server that lists millions of names from
// holding the run and its connections for days.
inline constexpr size_t kMaxDatabases = 10000;

}  // namespace pg
