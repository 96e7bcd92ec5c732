// Text helpers the two programs share: numbers read from and written into
// text, and text cut into lines.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zob {

// The leading decimal digits of text as a number; 0 when there are none.
int LeadingNumber(std::string_view text);

// A whole number with commas between groups of three digits.
std::string WithCommas(uint64_t n);

// The lines of text, each without its '\n' (a '\r' before it stays); a last
// line without '\n' counts, an empty text has none.
std::vector<std::string_view> SplitLines(std::string_view text);

}  // namespace zob
