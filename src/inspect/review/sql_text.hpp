// SPDX-License-Identifier: Apache-2.0
#pragma once
// Names and texts of a snapshot written into the fix SQL the views show,
// quoted exactly as PostgreSQL's quote_ident and quote_literal quote them,
// and the psql lines around them. A fix is a script for psql, where a name
// is only safe inside SQL: psql ends a meta-command (\connect) and a "--"
// comment at a line break or carriage return, and runs what follows as a
// line of its own, so a name that holds one never stands in either.
#include <optional>
#include <string>
#include <string_view>

namespace inspect {

// The name as it stands in SQL: bare when it is lower case, digits and
// underscores and no key word; otherwise in double quotes, doubled inside.
std::string quoteIdent(std::string_view name);
// schema.name, each part quoted.
std::string qualifiedName(std::string_view schema, std::string_view name);
// The text as an SQL string constant: single quotes doubled, and as E'…'
// with doubled backslashes when it holds one.
std::string quoteLiteral(std::string_view text);

// True when the text holds a control character (U+0000 to U+001F, U+007F,
// U+0080 to U+009F): such a name never goes into a meta-command.
bool holdsControl(std::string_view text);

// The name as the argument of a psql meta-command (\password NAME), quoted
// as quoteIdent quotes it; none when it holds a control character.
std::optional<std::string> metaArgument(std::string_view name);

// The psql line that connects the script to the database: \connect NAME,
// or for a name that psql would read as a connection string (one with "="
// or beginning with postgres:// or postgresql://) the same through
// -reuse-previous=on "dbname='NAME'"; none when the name holds a control
// character.
std::optional<std::string> connectCommand(std::string_view database);

// The database's statements as a script: after its \connect, or where
// connectCommand has none, commented out under a note that says the
// database must be reached by hand, so that they never run in the
// database the script happens to be connected to.
std::string inDatabase(std::string_view database, std::string_view statements);

// The note that stands for the \connect to such a database.
std::string reachByHandNote(std::string_view database);

// sql with "-- " at the start of each of its lines, a carriage return
// ending a line as it does for psql: none of it runs, and taking the marks
// away gives sql back.
std::string commentedOut(std::string_view sql);

// True when text is identifiers as the server prints them, each bare
// (lower-case letters, digits, underscores) or in double quotes ("" for a
// quote inside), one or more, with separator between them: a text taken
// from the snapshot whole into SQL (a foreign key's column list) must be no
// more than that.
bool isIdentifierList(std::string_view text, std::string_view separator);

}  // namespace inspect
