// The wording of the unattended report's figures.
#include "app/run_report.h"

#include <gtest/gtest.h>

namespace zob {
namespace {

// 5400 seconds is 1h30m, while 21600 drops its zero minutes; 3725.4 loses its fraction. History
// entries count from 0, so 1 is Set 2 and 7 is M; a trailing + reads as verified.
TEST(ReportFigures, DurationsClockTimesAndHistoryLines) {
  EXPECT_EQ(DurationText(2), "2s");
  EXPECT_EQ(DurationText(90), "90s");
  EXPECT_EQ(DurationText(900), "15m");
  EXPECT_EQ(DurationText(5400), "1h30m");
  EXPECT_EQ(DurationText(21600), "6h");
  EXPECT_EQ(ClockText(3725.4), "01:02:05");
  EXPECT_EQ(HistoryLine(1, "03-01-2027+"), "Set 2  03-01-2027  written by the last recorded run, verified");
  EXPECT_EQ(HistoryLine(7, "Never      "), "M      Never       never used");
  EXPECT_EQ(HistoryLine(0, "Never"), "Set 1  Never       never used");
}

}  // namespace
}  // namespace zob
