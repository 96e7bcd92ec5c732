#include "model/tape_report.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "contract/tape_screen.h"

namespace zob {
namespace {

char CharAt(const Screen& screen, int row, int col) { return static_cast<char>(screen.at(row, col).ch); }

bool ShowsAt(const Screen& screen, int row, int col, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i)
    if (col + static_cast<int>(i) > kCols || CharAt(screen, row, col + static_cast<int>(i)) != text[i])
      return false;
  return true;
}

// The byte count: digits with commas, up to the first blank or the end of
// the row; the leading number of that (digits, a point and decimals, the
// first decimal rounding), 0 when there is none.
int64_t ByteCount(const Screen& screen) {
  std::string number;
  for (int col = tapescreen::kByteCountColumn; col <= kCols; ++col) {
    const char ch = CharAt(screen, tapescreen::kByteCountRow, col);
    if (ch == ',') continue;
    if (ch == ' ') break;
    number += ch;
  }
  size_t i = 0;
  std::string digits;
  while (i < number.size() && number[i] >= '0' && number[i] <= '9') digits += number[i++];
  if (digits.empty()) return 0;
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
  int64_t fraction = 0;
  if (i + 1 < number.size() && number[i] == '.' && number[i + 1] >= '5' && number[i + 1] <= '9') fraction = 1;
  constexpr size_t kMaxDigits = 15;  // beyond any disk; keeps the sum exact
  if (digits.size() > kMaxDigits) digits = std::string(kMaxDigits, '9');
  return static_cast<int64_t>(std::stoll(digits)) + fraction;
}

// The reason cell: the end row from its column, blanks trimmed.
std::string ReasonOf(const Screen& screen) {
  std::string text;
  for (int col = tapescreen::kReasonColumn; col <= kCols; ++col) {
    // Plain text only: the report prints it as it stands.
    const auto ch = static_cast<unsigned char>(CharAt(screen, tapescreen::kReasonRow, col));
    text += ch == 0 ? ' ' : ch < 32 || ch > 126 ? '?' : static_cast<char>(ch);
  }
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// "Cartridges a, b, c  Set #1" -> a, b, c; "Cartridge a  Set #1" -> a.
std::vector<std::string> CartridgesOf(const Screen& screen) {
  std::string row;
  for (int col = tapescreen::kCartridgeColumn; col <= kCols; ++col) {
    const auto ch = static_cast<unsigned char>(CharAt(screen, tapescreen::kCartridgeRow, col));
    row += ch < 32 || ch > 126 ? ' ' : static_cast<char>(ch);
  }
  std::string_view text = row;
  const bool many = text.starts_with(tapescreen::kCartridges);
  if (!many && !text.starts_with(tapescreen::kOneCartridge)) return {};
  text.remove_prefix(many ? tapescreen::kCartridges.size() : tapescreen::kOneCartridge.size());
  text = text.substr(0, text.find("  "));
  std::vector<std::string> names;
  while (!text.empty()) {
    const size_t comma = many ? text.find(", ") : std::string_view::npos;
    names.emplace_back(text.substr(0, comma));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 2);
  }
  std::erase_if(names, [](const std::string& n) { return n.empty(); });
  return names;
}

}  // namespace

TapeReport ReadTapeReport(const Screen& screen) {
  TapeReport report;
  report.noTape = ShowsAt(screen, tapescreen::kNoTapeRow, 1, tapescreen::kNoTape);
  report.terminated = ShowsAt(screen, tapescreen::kEndRow, tapescreen::kEndColumn, tapescreen::kTerminated);
  report.nothingToDo = CharAt(screen, tapescreen::kStatusRow, tapescreen::kNothingToDoColumn) == ' ';
  report.bytes = ByteCount(screen);
  if (report.terminated) report.reason = ReasonOf(screen);
  report.cartridges = CartridgesOf(screen);
  return report;
}

OutcomeCode OutcomeOfCommand(const TapeReport& report, bool backup, bool filesSkipped) {
  if (report.terminated) return backup && report.nothingToDo ? kNoFiles : kCancelled;
  return filesSkipped ? kFilesSkipped : kCompleted;
}

}  // namespace zob
