// Names as tar's escape quoting writes them, and text from a cartridge made
// fit for a terminal in the same escapes.
#pragma once
#include <string>
#include <string_view>

namespace zobtape {

// tar prints names with C escapes (\\, \n, \t, \ooo); this gives the bytes.
std::string UnquoteTarName(std::string_view quoted);
// The other way: a name with its backslashes and control characters
// escaped as tar's escape quoting writes them, so it fits on one line.
std::string QuoteTarName(std::string_view raw);

// Text from a cartridge made fit for a terminal: C0 controls, DEL and C1
// controls (raw, or as UTF-8) escaped as tar's escape quoting writes them
// (\ooo for each byte), or each replaced by replacement when one is given;
// everything else (backslashes, other UTF-8) as it is.
std::string Printable(std::string_view text, char replacement = 0);

}  // namespace zobtape
