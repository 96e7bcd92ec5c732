/*
 * Gives the local date and time of day as text, and a steady count of seconds. Each reading asks a
 * replacement function when one is set, and the system otherwise.
 */
#include "console/clock.h"

#include <chrono>
#include <cstdio>

namespace zob {

std::tm Clock::LocalNow() const {
  if (local_) return local_();
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

std::string Clock::TimeOfDayText() const {
  std::tm tm = LocalNow();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour % 100, tm.tm_min % 100, tm.tm_sec % 100);
  return buf;
}

std::string Clock::DateText() const {
  std::tm tm = LocalNow();
  char buf[16];
  // tm_mon counts from 0 and tm_year from 1900, so month 0 of year 100 prints as 01 and 2000.
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", (tm.tm_mon + 1) % 100, tm.tm_mday % 100,
                (tm.tm_year + 1900) % 10000);
  return buf;
}

double Clock::MonotonicSeconds() const {
  if (monotonic_) return monotonic_();
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace zob
