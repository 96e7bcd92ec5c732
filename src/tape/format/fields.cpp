/*
 * Cuts text into views and checks small values, reporting bad input through the return value; the
 * views point into the caller's text, which must outlive them.
 */
#include "tape/format/fields.h"

namespace zobtape {

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines = zob::SplitLines(text);
  for (std::string_view& line : lines)
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return lines;
}

bool ParseDecimal(std::string_view s, uint64_t& out) {
  // Nineteen nines stay below the 64-bit limit of about 1.8e19, so the sum below cannot wrap. On
  // failure out keeps its old value.
  if (s.empty() || s.size() > 19) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  out = v;
  return true;
}

// Leading blanks are skipped; an empty result means that no field was left, and s is then empty
// too.
std::string_view NextField(std::string_view& s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  size_t start = i;
  while (i < s.size() && s[i] != ' ') ++i;
  std::string_view f = s.substr(start, i - start);
  s.remove_prefix(i);
  return f;
}

std::optional<char> ParseDriveLetter(std::string_view s) {
  if (s.size() == 2 && s[1] == ':') s.remove_suffix(1);
  if (s.size() != 1) return std::nullopt;
  char c = s[0];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c < 'A' || c > 'Z') return std::nullopt;
  return c;
}

std::optional<int> ParseSetNumber(std::string_view s) {
  if (s.size() != 1 || s[0] < '1' || s[0] > '8') return std::nullopt;
  return s[0] - '0';
}

}  // namespace zobtape
