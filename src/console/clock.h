// Local date and time of day, and a monotonic clock, replaceable in tests.
#pragma once
#include <ctime>
#include <functional>
#include <string>

namespace zob {

class Clock {
 public:
  std::tm LocalNow() const;
  // "HH:MM:SS", 24-hour clock.
  std::string TimeOfDayText() const;
  // "MM-DD-YYYY".
  std::string DateText() const;
  // Seconds from an arbitrary start; never goes back.
  double MonotonicSeconds() const;

  // Tests fix the clocks; an empty function restores the real one.
  void SetLocalTimeSource(std::function<std::tm()> source) { local_ = std::move(source); }
  void SetMonotonicSource(std::function<double()> source) { monotonic_ = std::move(source); }

 private:
  std::function<std::tm()> local_;
  std::function<double()> monotonic_;
};

}  // namespace zob
