/*
 * Formats times and rates into short text through fixed local buffers.
 */
#include "tape/format/figures.h"

#include <cmath>
#include <cstdio>

namespace zobtape {

std::string Duration(double seconds) {
  // Written as a negated comparison so that NaN gives dashes as well; the upper limit keeps the
  // rounded value well within long.
  if (!(seconds >= 0) || seconds > 1e7) return "--:--";
  long s = std::lround(seconds);
  char buf[32];
  if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}

std::string Rate(double bytesPerSecond) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f MB/s", bytesPerSecond / 1048576.0);
  return buf;
}

}  // namespace zobtape
