// SPDX-License-Identifier: Apache-2.0
#pragma once
// Names and texts of a snapshot written into the fix SQL the views show,
// quoted exactly as PostgreSQL's quote_ident and quote_literal quote them.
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

}  // namespace inspect
