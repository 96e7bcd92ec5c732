// The small fields zob-tape's texts are made of: lines, decimal numbers,
// blank-separated words, drive letters and set numbers.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace zobtape {

// The lines of a text ended by LF or CR LF (a last line without its end
// counts).
std::vector<std::string_view> SplitLines(std::string_view text);
// Decimal digits only, at most 19 of them.
bool ParseDecimal(std::string_view s, uint64_t& out);
// Splits off the next field separated by blanks.
std::string_view NextField(std::string_view& s);

// "C", "c", "C:" -> 'C'.
std::optional<char> ParseDriveLetter(std::string_view s);
// "1" to "8" -> 1 to 8.
std::optional<int> ParseSetNumber(std::string_view s);

}  // namespace zobtape
