// SPDX-License-Identifier: Apache-2.0
#pragma once
// The blocks the pages of views over several snapshots are built of: a
// section with its heading, a paragraph, a table and a row of charts, every
// text escaped.
#include <string>
#include <string_view>
#include <vector>

#include "inspect/text/text_table.hpp"

namespace inspect {

// Every row of the table. The kind of change and "reset" get a class of
// their own, so the page can mark them. Where rowLinks has an id for a
// row, its first cell links to that element of the page.
void appendTextTable(std::string& out, const TextTable& t, const std::vector<std::string>& rowLinks = {});

// Nothing for an empty text.
void appendParagraph(std::string& out, std::string_view text, std::string_view cssClass = "");

// Charts side by side, where there are any.
void appendChartRow(std::string& out, const std::vector<std::string>& charts);

// Opens a section with id and its heading; the caller closes it.
void openSection(std::string& out, std::string_view id, std::string_view title);

}  // namespace inspect
