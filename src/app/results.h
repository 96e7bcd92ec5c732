#pragma once
#include <cstdint>
#include <string>

#include "model/outcome.h"
#include "model/run_state.h"

namespace zob {

void ElapsedTime(const std::string& start, const std::string& end, int& hours, int& minutes,
                 int& seconds);
// The results window: the title after the outcome as reported, the line
// after the outcome as it counts, the time and the rate; waits for Ok.
void ShowResults(const RunState& rs, const RunOutcome& outcome, int hours, int minutes,
                 int seconds);
// The results window's text for an outcome that is not 0 ("" for 0).
const char* OutcomeText(OutcomeCode outcome);
// The "Actual rate:" figure: seven characters and " Mb/minute" or " kB/minute".
std::string RateText(int64_t bytes, int hours, int minutes, int seconds);
// Deletes the list collected by an earlier run, so that this run's list
// starts empty.
void DeleteOldSkipList();
// Appends drive's skip list to the one on drive C, then deletes drive's.
void CollectSkipList(const std::string& drive);

}  // namespace zob
