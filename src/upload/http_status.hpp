// SPDX-License-Identifier: Apache-2.0
#pragma once
// The status text of an HTTP answer, such as "422 Unprocessable Entity".
#include <string>
#include <string_view>

namespace upload {

// From a status line ("HTTP/1.1 201 Created", line break allowed): the code
// and the line's reason phrase, or the standard phrase for the code when the
// line has none (as HTTP/2 answers never do). Empty when the line is no status line.
std::string statusText(std::string_view statusLine);

}  // namespace upload
