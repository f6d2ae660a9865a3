// SPDX-License-Identifier: Apache-2.0
#pragma once
// Which characters print: what quoting leaves as it is.

namespace base {

// Letters, marks, numbers, punctuation, symbols and the ASCII space; not
// controls, format characters, other separators, private use or unassigned.
bool isPrint(char32_t r);

}  // namespace base
