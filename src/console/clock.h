// Local date and time of day, and a monotonic clock, replaceable in tests.
#pragma once
#include <ctime>
#include <functional>
#include <string>

namespace zob {

std::tm LocalNow();
// "HH:MM:SS", 24-hour clock.
std::string TimeOfDayText();
// "MM-DD-YYYY".
std::string DateText();
// Seconds from an arbitrary start; never goes back.
double MonotonicSeconds();

// Tests fix the clocks; an empty function restores the real one.
void SetLocalTimeSource(std::function<std::tm()> source);
void SetMonotonicSource(std::function<double()> source);

}  // namespace zob
