#pragma once
#include <string>

namespace zob {

void ElapsedTime(const std::string& start, const std::string& end, int& hours, int& minutes,
                 int& seconds);
void ShowResults(int hours, int minutes, int seconds);
// Appends drive's skip list to the one on drive C, then deletes drive's.
void CollectSkipList(const std::string& drive);

}  // namespace zob
