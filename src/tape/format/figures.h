// The figures shown on zob-tape's screen: counts, times and rates.
#pragma once
#include <string>

#include "base/text.h"

namespace zobtape {

// 1234567 -> "1,234,567".
using zob::WithCommas;
// Seconds as "1:02:03" or "2:03".
std::string Duration(double seconds);
// Bytes per second as "12.3 MB/s" (1048576 bytes to the MB).
std::string Rate(double bytesPerSecond);

}  // namespace zobtape
