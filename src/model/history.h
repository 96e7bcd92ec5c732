// LastArc.dt: the tape-set history's text, read and made (the file itself is
// the application's: app/history_file).
#pragma once
#include <string>
#include <string_view>

#include "model/rotation.h"
#include "model/run_state.h"

namespace zob {

inline const char* kHistoryFile = "LastArc.dt";

// The records of a history file's text: up to eight lines, quoted or not;
// complete when the text held all eight.
struct ParsedHistory {
  HistoryRecords records;
  bool complete = false;
};
ParsedHistory ParseHistory(std::string_view text);

// What a recorded run writes into the history.
struct HistoryRun {
  int currentSet = 0;
  int verifySet = 0;
  bool modifiedOnly = false;
  std::string today;  // MM-DD-YYYY
};
// The text of the history after the run: the run's set (and the Modified
// Files tape with /M) made today, the marks of the last run made ordinary.
std::string HistoryText(const HistoryRecords& records, const HistoryRun& run);

}  // namespace zob
