#include "tape/format/mt_status.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "tape/format/fields.h"

namespace zobtape {

namespace {

// A count mt prints; one no cartridge can reach is a garbled report: not known.
std::optional<int> SmallCount(std::string_view digits) {
  uint64_t v = 0;
  if (!ParseDecimal(digits, v) || v > static_cast<uint64_t>(INT32_MAX)) return std::nullopt;
  return static_cast<int>(v);
}

// "File number=N, block number=M, partition=0."
void ReadPosition(std::string_view rest, TapeStatus& st) {
  size_t comma = rest.find(',');
  if (auto n = SmallCount(rest.substr(0, comma))) st.fileNumber = *n;
  constexpr std::string_view kBlock = " block number=";
  if (comma != std::string_view::npos && rest.substr(comma + 1).starts_with(kBlock)) {
    std::string_view b = rest.substr(comma + 1 + kBlock.size());
    if (auto n = SmallCount(b.substr(0, b.find(',')))) st.blockNumber = *n;
  }
}

// The status bits: " BOT ONLINE IM_REP_EN" on the line after "General
// status bits on (...)"; the words of other lines set none.
void ReadStatusBits(std::string_view line, TapeStatus& st) {
  static constexpr std::pair<std::string_view, bool TapeStatus::*> kBits[] = {
      {"ONLINE", &TapeStatus::online}, {"DR_OPEN", &TapeStatus::doorOpen},
      {"BOT", &TapeStatus::bot},       {"EOF", &TapeStatus::eof},
      {"EOD", &TapeStatus::eod},       {"WR_PROT", &TapeStatus::writeProtected},
  };
  for (std::string_view word = NextField(line); !word.empty(); word = NextField(line))
    for (const auto& [name, bit] : kBits)
      if (word == name) st.*bit = true;
}

}  // namespace

TapeStatus ParseMtStatus(std::string_view text) {
  TapeStatus st;
  constexpr std::string_view kFile = "File number=", kSoft = "Soft error count since last status=";
  for (std::string_view line : SplitLines(text)) {
    if (line.starts_with(kFile)) {
      ReadPosition(line.substr(kFile.size()), st);
    } else if (line.starts_with(kSoft)) {
      if (auto n = SmallCount(line.substr(kSoft.size()))) st.softErrors = *n;
    } else {
      ReadStatusBits(line, st);
    }
  }
  return st;
}

}  // namespace zobtape
