// SPDX-License-Identifier: Apache-2.0
#pragma once
// URLs in messages: a password written into a URL never reaches the output.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace base {

// Where a password may stand in a URL text: from the first ":" after the
// scheme's "//" (or a leading "//") up to the last "@". Deliberately wider
// than the parsed user information, so a password holding "/", "?" or "#"
// is still covered. Nothing when the text has no such span.
std::optional<std::pair<std::size_t, std::size_t>> passwordSpan(std::string_view url);

// The URL text with that span replaced by "xxxxx"; everything else stays as
// written. Works on texts that do not parse.
std::string redactUrl(std::string_view url);

// A piece of text (a view into it) with whatever of text's password span
// lies inside the piece replaced by "xxxxx": for a piece cut out of a text
// in which a URL's password may run on past the piece.
std::string redactUrlPiece(std::string_view text, std::string_view piece);

// A free text (another library's message, say) with redactUrl applied to
// every URL in it: each run from a "://" to the next white space.
std::string redactUrlsIn(std::string_view text);

}  // namespace base
