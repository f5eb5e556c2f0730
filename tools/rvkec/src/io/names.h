// SPDX-License-Identifier: MIT
// File names as printed: a name with bytes a terminal would act on (control
// characters, escape sequences, newlines that would forge report lines,
// bytes that are not UTF-8) is shown quoted, as ls shows it.
#pragma once

#include <string>
#include <string_view>

namespace rvkec::tool {

// `name` itself when every byte of it prints as itself (printable ASCII and
// UTF-8 characters from U+00A0 on); otherwise the whole name as $'...', with
// \n, \t, \e and the like, \\ and \' for a backslash and a quote, and \ooo
// (octal) for every other byte that is not printable. Pasted into a shell
// the quoted form names the same file.
std::string printableName(std::string_view name);

// `text` with every control byte (below 0x20, newlines too, and 0x7F)
// replaced by '?': the last guard for a one-line message built from names,
// before it is printed.
std::string withoutControls(std::string_view text);

} // namespace rvkec::tool
