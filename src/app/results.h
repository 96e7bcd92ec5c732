#pragma once
#include <string>

#include "model/outcome.h"

namespace zob {

void ElapsedTime(const std::string& start, const std::string& end, int& hours, int& minutes,
                 int& seconds);
// The results window: the title after the outcome as reported, the line
// after the outcome as it counts, the time and the rate; waits for Ok.
void ShowResults(const RunOutcome& outcome, int hours, int minutes, int seconds);
// Appends drive's skip list to the one on drive C, then deletes drive's.
void CollectSkipList(const std::string& drive);

}  // namespace zob
