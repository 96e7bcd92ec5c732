#pragma once
#include <cstdint>
#include <string>

namespace zob {

void ElapsedTime(const std::string& start, const std::string& end, int& hours, int& minutes,
                 int& seconds);
void ShowResults(int hours, int minutes, int seconds);
// The rule by which a run whose byte count came from the tape software
// counts as complete (it may set Outcome to 0); ShowResults applies it.
void SettleOutcome();
// The results window's text for a non-zero outcome code ("" for 0).
const char* OutcomeText(int outcome);
// "Actual rate:" figure: seven characters and " Mb/minute" or " kB/minute".
std::string RateText(int64_t bytes, int hours, int minutes, int seconds);
// Deletes the collected skip list of an earlier run, so that this run's
// list starts empty.
void DeleteOldSkipList();
// Appends drive's skip list to the one on drive C, then deletes drive's.
void CollectSkipList(const std::string& drive);

}  // namespace zob
