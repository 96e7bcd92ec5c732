#pragma once
#include <cstdint>
#include <string>

#include "base/drive_map.h"
#include "model/outcome.h"
#include "model/run_state.h"
#include "console/console.h"

namespace zob {

// The time a run took.
struct Elapsed {
  int hours = 0, minutes = 0, seconds = 0;
  double InSeconds() const { return 3600.0 * hours + 60.0 * minutes + seconds; }
};
// From the HH:MM:SS time of day it started to the one it ended; past
// midnight it counts on into the next day.
Elapsed ElapsedTime(const std::string& start, const std::string& end);
// The results window: the title after the outcome as reported, the line
// after the outcome as it counts, the time and the rate; waits for Ok.
void ShowResults(Console& con, const RunState& rs, const RunOutcome& outcome, const Elapsed& elapsed);
// The results window's text for an outcome that is not 0 ("" for 0).
const char* OutcomeText(OutcomeCode outcome);
// The "Actual rate:" figure: seven characters and " Mb/minute" or " kB/minute".
std::string RateText(int64_t bytes, const Elapsed& elapsed);
// Deletes the list (the file named skipList on drive C) collected by an
// earlier run, so that this run's list starts empty.
void DeleteOldSkipList(const DriveMap& drives, const std::string& skipList);
// Appends drive's skip list to the one on drive C (made 0600), then deletes
// drive's. Only regular files of the user's own, of at most kMaxSkipList
// bytes, are read; any other is left where it is and the screen says why.
void CollectSkipList(Console& con, const DriveMap& drives, const std::string& skipList,
                     const std::string& drive);
inline constexpr size_t kMaxSkipList = 16 << 20;

}  // namespace zob
