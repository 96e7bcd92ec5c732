#include "console/clock.h"

#include <chrono>
#include <cstdio>

namespace zob {
namespace {
std::function<std::tm()>& LocalSource() {
  static std::function<std::tm()> f;
  return f;
}
std::function<double()>& MonoSource() {
  static std::function<double()> f;
  return f;
}
}  // namespace

std::tm LocalNow() {
  if (LocalSource()) return LocalSource()();
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

std::string TimeOfDayText() {
  std::tm tm = LocalNow();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour % 100, tm.tm_min % 100, tm.tm_sec % 100);
  return buf;
}

std::string DateText() {
  std::tm tm = LocalNow();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", (tm.tm_mon + 1) % 100, tm.tm_mday % 100,
                (tm.tm_year + 1900) % 10000);
  return buf;
}

double MonotonicSeconds() {
  if (MonoSource()) return MonoSource()();
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SetLocalTimeSource(std::function<std::tm()> source) { LocalSource() = std::move(source); }
void SetMonotonicSource(std::function<double()> source) { MonoSource() = std::move(source); }

}  // namespace zob
