// SPDX-License-Identifier: Apache-2.0
#include "inspect/review/sql_text.hpp"

#include <algorithm>

#include "base/quote.hpp"
#include "base/utf8.hpp"

namespace inspect {
namespace {

// The key words PostgreSQL does not accept as bare names (every category but
// "unreserved", as pg_get_keywords() lists them), of every version from 10
// to 18: a name among them is quoted, as quote_ident does. Sorted.
constexpr std::string_view kKeywords[] = {
    "all", "analyse", "analyze", "and", "any", "array", "as", "asc", "asymmetric", "authorization", "between",
    "bigint", "binary", "bit", "boolean", "both", "case", "cast", "char", "character", "check", "coalesce",
    "collate", "collation", "column", "concurrently", "constraint", "create", "cross", "current_catalog",
    "current_date", "current_role", "current_schema", "current_time", "current_timestamp", "current_user",
    "dec", "decimal", "default", "deferrable", "desc", "distinct", "do", "else", "end", "except", "exists",
    "extract", "false", "fetch", "float", "for", "foreign", "freeze", "from", "full", "grant", "greatest",
    "group", "grouping", "having", "ilike", "in", "initially", "inner", "inout", "int", "integer", "intersect",
    "interval", "into", "is", "isnull", "join", "json", "json_array", "json_arrayagg", "json_exists",
    "json_object", "json_objectagg", "json_query", "json_scalar", "json_serialize", "json_table", "json_value",
    "lateral", "leading", "least", "left", "like", "limit", "localtime", "localtimestamp", "merge_action",
    "national", "natural", "nchar", "none", "normalize", "not", "notnull", "null", "nullif", "numeric",
    "offset", "on", "only", "or", "order", "out", "outer", "overlaps", "overlay", "placing", "position",
    "precision", "primary", "real", "references", "returning", "right", "row", "select", "session_user",
    "setof", "similar", "smallint", "some", "substring", "symmetric", "system_user", "table", "tablesample",
    "then", "time", "timestamp", "to", "trailing", "treat", "trim", "true", "union", "unique", "user", "using",
    "values", "varchar", "variadic", "verbose", "when", "where", "window", "with", "xmlattributes",
    "xmlconcat", "xmlelement", "xmlexists", "xmlforest", "xmlnamespaces", "xmlparse", "xmlpi", "xmlroot",
    "xmlserialize", "xmltable"};

// The binary search needs kKeywords in byte order, where "_" sorts before the lower-case letters.
// A word added out of place may not be found, and quoteIdent would then leave a reserved word
// bare. The comparison is case-sensitive, which suffices because quoteIdent asks only about names
// that isBareName has passed as lower case.
bool isKeyword(std::string_view word) { return std::binary_search(std::begin(kKeywords), std::end(kKeywords), word); }

// quote_ident's safe names: lower-case ASCII letters, digits and underscores,
// not beginning with a digit.
bool isBareName(std::string_view name) {
  // The empty name needs its own test, since all_of is true for an empty range and the name would
  // vanish from the SQL instead of appearing as "".
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  // An upper-case letter forces quotes because the server folds bare names to lower case: Orders
  // written bare would mean orders. Bytes of non-ASCII letters fall outside these ranges too,
  // whatever the locale.
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

// A name psql's \connect reads as a connection string rather than a
// database name.
bool readsAsConnectionString(std::string_view name) {
  return name.find('=') != std::string_view::npos || name.starts_with("postgresql://") || name.starts_with("postgres://");
}

// The text as a value of a connection string: in single quotes, with
// backslashes and single quotes escaped by a backslash.
std::string connectionValue(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    // The name it's becomes 'it\'s'. Leaving the backslash itself unescaped would let one at the
    // end of a name swallow the closing quote.
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + '\'';
}

// A psql meta-command's argument in double quotes, "" for a quote inside.
std::string metaQuoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Only the double quote is doubled. Backslashes that connectionValue added pass through
    // unchanged, for the connection string's own parser to read.
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

// The length of the identifier at the start of text, bare or quoted; 0
// when none starts there.
size_t identifierLength(std::string_view text) {
  if (text.starts_with('"')) {
    for (size_t i = 1; i < text.size(); ++i) {
      if (text[i] != '"') continue;
      // A doubled quote is a quote inside the name, so both characters are skipped and the search
      // goes on. For "a""b" the closing quote is at index 5 and the length returned is 6.
      if (i + 1 < text.size() && text[i + 1] == '"') {
        ++i;
      } else {
        // With i at 1 the text starts with "", an empty identifier, which PostgreSQL does not
        // accept, so it counts as none.
        return i > 1 ? i + 1 : 0;
      }
    }
    return 0;
  }
  size_t n = 0;
  // Digits count only after the first character: id2 has length 3, while 2id gives 0.
  while (n < text.size() && ((text[n] >= 'a' && text[n] <= 'z') || text[n] == '_' || (n > 0 && text[n] >= '0' && text[n] <= '9'))) {
    ++n;
  }
  return n;
}

}  // namespace

std::string quoteIdent(std::string_view name) {
  if (isBareName(name) && !isKeyword(name)) return std::string(name);
  std::string out = "\"";
  for (char c : name) {
    // The name we"ird becomes "we""ird", so a quote inside a name cannot end the identifier early.
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

// Each part is quoted by itself with the dot outside, so a table called my.table in public gives
// public."my.table" and still reads as two parts.
std::string qualifiedName(std::string_view schema, std::string_view name) {
  return quoteIdent(schema) + "." + quoteIdent(name);
}

bool holdsControl(std::string_view text) {
  while (!text.empty()) {
    base::DecodedRune d = base::decodeRune(text);
    // The test works on decoded code points because the bytes 0x80 to 0x9F also occur inside
    // ordinary letters: É is C3 89 in UTF-8 and must not count as a control character. Bytes that
    // do not decode are passed over.
    if (d.valid && (d.rune < 0x20 || (d.rune >= 0x7F && d.rune <= 0x9F))) return true;
    // The loop ends only because decodeRune reports a size of at least 1, for invalid input as
    // well.
    text.remove_prefix(d.size);
  }
  return false;
}

std::optional<std::string> metaArgument(std::string_view name) {
  if (holdsControl(name)) return std::nullopt;
  return quoteIdent(name);
}

std::optional<std::string> connectCommand(std::string_view database) {
  if (holdsControl(database)) return std::nullopt;
  if (readsAsConnectionString(database)) {
    // Two layers of quoting, the inner one first: a database called a=b gives "dbname='a=b'". With
    // -reuse-previous=on, psql keeps the host, port and user of the current connection, which it
    // would otherwise not do for a connection string.
    return "\\connect -reuse-previous=on " + metaQuoted("dbname=" + connectionValue(database));
  }
  return "\\connect " + quoteIdent(database);
}

std::string reachByHandNote(std::string_view database) {
  return "-- the database " + base::quote(database) +
         " must be reached by hand: its name holds a control character, which would end a \\connect line";
}

std::string inDatabase(std::string_view database, std::string_view statements) {
  // Callers always get a script, never an empty result: when connectCommand returns none, the
  // statements are still shown, but as comments.
  if (auto connect = connectCommand(database)) return *connect + "\n" + std::string(statements);
  return reachByHandNote(database) + "\n" + commentedOut(statements);
}

std::string commentedOut(std::string_view sql) {
  std::string out = "-- ";
  for (size_t i = 0; i < sql.size(); ++i) {
    out += sql[i];
    // In a CR LF pair only the LF ends the line, so "a\r\nb" gets one new mark and not two. A
    // carriage return on its own does end it.
    bool lineEnd = sql[i] == '\n' || (sql[i] == '\r' && (i + 1 == sql.size() || sql[i + 1] != '\n'));
    // A line break at the very end gets no mark after it, so no stray "-- " is left behind for
    // whatever is appended next.
    if (lineEnd && i + 1 < sql.size()) out += "-- ";
  }
  return out;
}

bool isIdentifierList(std::string_view text, std::string_view separator) {
  while (true) {
    // Empty text fails here, and so does a trailing separator: after "a, " nothing is left and the
    // length is 0. Each round removes at least one character, so the loop ends.
    size_t n = identifierLength(text);
    if (n == 0) return false;
    text.remove_prefix(n);
    if (text.empty()) return true;
    if (!text.starts_with(separator)) return false;
    text.remove_prefix(separator.size());
  }
}

std::string quoteLiteral(std::string_view text) {
  // Inside E'…' a doubled backslash means one backslash whatever standard_conforming_strings says.
  // Thus it's gives 'it''s', and a\b gives E'a\\b'.
  std::string out = text.find('\\') == std::string_view::npos ? "'" : "E'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out += c;
    out += c;
  }
  return out + '\'';
}

}  // namespace inspect
