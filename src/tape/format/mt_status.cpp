#include "tape/format/mt_status.h"

#include <cstdint>

#include "tape/format/fields.h"

namespace zobtape {

TapeStatus ParseMtStatus(std::string_view text) {
  TapeStatus st;
  for (std::string_view line : SplitLines(text)) {
    if (line.starts_with("File number=")) {
      uint64_t v = 0;
      std::string_view rest = line.substr(12);
      size_t comma = rest.find(',');
      // A number no cartridge can reach is a garbled report: not known.
      if (ParseDecimal(rest.substr(0, comma), v) && v <= static_cast<uint64_t>(INT32_MAX))
        st.fileNumber = static_cast<int>(v);
      constexpr std::string_view kBlock = " block number=";
      if (comma != std::string_view::npos && rest.substr(comma + 1).starts_with(kBlock)) {
        std::string_view b = rest.substr(comma + 1 + kBlock.size());
        if (ParseDecimal(b.substr(0, b.find(',')), v) && v <= static_cast<uint64_t>(INT32_MAX))
          st.blockNumber = static_cast<int>(v);
      }
      continue;
    }
    constexpr std::string_view kSoft = "Soft error count since last status=";
    if (line.starts_with(kSoft)) {
      uint64_t v = 0;
      if (ParseDecimal(line.substr(kSoft.size()), v) && v <= static_cast<uint64_t>(INT32_MAX))
        st.softErrors = static_cast<long>(v);
      continue;
    }
    // The status bits: " BOT ONLINE IM_REP_EN" on the line after
    // "General status bits on (...)".
    std::string_view rest = line;
    while (true) {
      std::string_view word = NextField(rest);
      if (word.empty()) break;
      if (word == "ONLINE")
        st.online = true;
      else if (word == "DR_OPEN")
        st.doorOpen = true;
      else if (word == "BOT")
        st.bot = true;
      else if (word == "EOF")
        st.eof = true;
      else if (word == "EOD")
        st.eod = true;
      else if (word == "WR_PROT")
        st.writeProtected = true;
    }
  }
  return st;
}

}  // namespace zobtape
