// The schedule's choice of the kind of back-up, as a table: schedule, date,
// history and switches in; kind, reason and set out.
#include "model/schedule.h"

#include <gtest/gtest.h>

#include <string>

namespace zob {
namespace {

// Eleven characters, the width of a dated record such as "03-01-2027*", so an unused slot is as
// long as a used one.
const std::string kNever = "Never      ";

// Builds the eight history records of one case. The numbered sets fill the slots from 0 upwards,
// so slot 1 holds set 2, and slot 7 is kept for the Modified Files tape. Pass at most seven
// numbered records: the assignment after the loop overwrites an eighth, and a ninth would be
// written past the end of the array.
std::array<std::string, 8> History(std::initializer_list<std::string> numbered,
                                   const std::string& modified = kNever) {
  std::array<std::string, 8> h;
  // Filled first, so that slots the case does not name read as never used instead of as empty
  // strings.
  h.fill(kNever);
  size_t i = 0;
  for (const auto& r : numbered) h[i++] = r;
  h[7] = modified;
  return h;
}

// Day numbers count from 1 January 1970 as 0, and weekdays run from Monday as 0 to Sunday as 6.
// Taking a leap day to its number and back checks that the two conversions agree.
TEST(Calendar, DaysWeekdaysAndRecordDates) {
  EXPECT_EQ(DaysOfDate({1970, 1, 1}), 0);
  EXPECT_EQ(DateOfDays(DaysOfDate({2028, 2, 29})), (CivilDate{2028, 2, 29}));
  EXPECT_EQ(DaysOfDate({2027, 3, 1}) - DaysOfDate({2027, 2, 28}), 1);
  EXPECT_EQ(Weekday({2027, 3, 1}), 0);   // a Monday
  EXPECT_EQ(Weekday({2027, 2, 28}), 6);  // a Sunday
  EXPECT_EQ(DateOfRecord("03-01-2027*"), (CivilDate{2027, 3, 1}));
  EXPECT_EQ(RecordDateText({2027, 3, 1}), "03-01-2027");
  // Refused in turn: the text of an unused slot, a day February lacks, month 13, digits without
  // leading zeros even when padded to full width, and an empty record.
  for (const char* bad : {"Never      ", "02-30-2027*", "13-01-2027X", "3-1-2027  X", ""})
    EXPECT_FALSE(DateOfRecord(bad)) << bad;
}

// Weekly and monthly runs without switches look for a numbered record dated from the period's
// first day up to today. On Sunday 7 March 2027 the week began on 1 March, so of 02-22 in slot 0
// and 03-06 in slot 1 only the second counts, and the plan is a modified back-up on set 1. With no
// such record the run is full.
TEST(PlanScheduledRun, KindReasonAndSetByScheduleDateAndHistory) {
  struct Case {
    const char* name;
    Schedule schedule;
    CivilDate today;
    std::array<std::string, 8> history;
    bool m, a;
    RunKind kind;
    RunReason reason;
    // Zero-based slot of the set to append to; -1 where the plan names no set, as in the full and
    // switch-driven rows.
    int set;
    bool t = false;  // /T
  };
  // clang-format off
  const Case cases[] = {
      {"daily: every run full", Schedule::Daily, {2027, 3, 3},
       History({"03-02-2027*"}), false, false, RunKind::Full, RunReason::EveryRunFull, -1},
      {"daily: a second run on one day is full too", Schedule::Daily, {2027, 3, 2},
       History({"03-02-2027*"}), false, false, RunKind::Full, RunReason::EveryRunFull, -1},
      {"weekly: Monday is the full day", Schedule::Weekly, {2027, 3, 1},
       History({"02-22-2027X", "02-28-2027*"}), false, false, RunKind::Full, RunReason::FullDay, -1},
      {"weekly: Tuesday appends to Monday's set", Schedule::Weekly, {2027, 3, 2},
       History({"03-01-2027*", "02-22-2027X"}), false, false, RunKind::ModifiedSameTape,
       RunReason::FullAlreadyMade, 0},
      {"weekly: Sunday still appends to Monday's set", Schedule::Weekly, {2027, 3, 7},
       History({"02-22-2027X", "03-06-2027*"}), false, false, RunKind::ModifiedSameTape,
       RunReason::FullAlreadyMade, 1},
      {"weekly: a second run on Monday appends", Schedule::Weekly, {2027, 3, 1},
       History({"03-01-2027+"}), false, false, RunKind::ModifiedSameTape,
       RunReason::FullAlreadyMade, 0},
      {"weekly: Monday missed, Tuesday is full", Schedule::Weekly, {2027, 3, 2},
       History({"02-27-2027*"}), false, false, RunKind::Full, RunReason::MissedFullDay, -1},
      {"weekly: a new history makes the first run full", Schedule::Weekly, {2027, 3, 4},
       History({}), false, false, RunKind::Full, RunReason::MissedFullDay, -1},
      {"weekly: the Modified Files tape is no full back-up", Schedule::Weekly, {2027, 3, 3},
       History({"02-22-2027X"}, "03-02-2027C"), false, false, RunKind::Full,
       RunReason::MissedFullDay, -1},
      {"weekly: a date after today does not count", Schedule::Weekly, {2027, 3, 2},
       History({"03-05-2027*"}), false, false, RunKind::Full, RunReason::MissedFullDay, -1},
      {"weekly: equal dates take the lower set", Schedule::Weekly, {2027, 3, 3},
       History({"03-02-2027X", "03-02-2027*"}), false, false, RunKind::ModifiedSameTape,
       RunReason::FullAlreadyMade, 0},
      {"weekly: a set beyond the rotation starts a new one", Schedule::Weekly, {2027, 3, 3},
       History({"02-22-2027X", kNever, kNever, kNever, "03-01-2027*"}), false, false,
       RunKind::Full, RunReason::MissedFullDay, -1},
      {"monthly: the 1st is the full day", Schedule::Monthly, {2027, 4, 1},
       History({"03-31-2027*"}), false, false, RunKind::Full, RunReason::FullDay, -1},
      {"monthly: the 2nd appends", Schedule::Monthly, {2027, 4, 2},
       History({"03-01-2027X", "04-01-2027*"}), false, false, RunKind::ModifiedSameTape,
       RunReason::FullAlreadyMade, 1},
      {"monthly: the 1st missed, the 3rd is full", Schedule::Monthly, {2027, 4, 3},
       History({"03-31-2027*"}), false, false, RunKind::Full, RunReason::MissedFullDay, -1},
      {"monthly: across the year's end", Schedule::Monthly, {2028, 1, 1},
       History({"12-31-2027*"}), false, false, RunKind::Full, RunReason::FullDay, -1},
      {"/M overrides the schedule", Schedule::Weekly, {2027, 3, 1},
       History({"02-28-2027*"}), true, false, RunKind::AsSwitches, RunReason::Switches, -1},
      {"/A overrides the schedule", Schedule::Monthly, {2027, 3, 2},
       History({"03-01-2027*"}), false, true, RunKind::AsSwitches, RunReason::Switches, -1},
      {"/T: no modified back-up the caller cannot know of", Schedule::Weekly, {2027, 3, 2},
       History({"03-01-2027*"}), false, false, RunKind::AsSwitches, RunReason::Switches, -1, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    ScheduleInput in;
    in.schedule = c.schedule;
    in.today = c.today;
    in.history = c.history;
    // Zero-based, so the rotation holds sets 0 to 2. The row with its 1 March record in slot 4
    // therefore expects a full back-up, as 4 lies above 2.
    in.highestSet = 2;
    in.modifiedSwitch = c.m;
    in.appendSwitch = c.a;
    in.userControlled = c.t;
    SchedulePlan plan = PlanScheduledRun(in);
    EXPECT_EQ(plan.kind, c.kind) << c.name;
    EXPECT_EQ(plan.reason, c.reason) << c.name;
    EXPECT_EQ(plan.set, c.set) << c.name;
  }
}

// The period's start is expected even with nothing in the history. 1 March 2027 is both a Monday
// and the first of the month, so the weekly and monthly expectations are the same date.
TEST(PlanScheduledRun, PeriodStartsOnMondayAndOnTheFirst) {
  ScheduleInput in;
  in.history = History({});
  in.today = {2027, 3, 4};  // a Thursday
  in.schedule = Schedule::Weekly;
  EXPECT_EQ(PlanScheduledRun(in).periodStart, (CivilDate{2027, 3, 1}));
  in.schedule = Schedule::Monthly;
  EXPECT_EQ(PlanScheduledRun(in).periodStart, (CivilDate{2027, 3, 1}));
  in.schedule = Schedule::Daily;
  // A daily schedule has no period, so the optional is empty.
  EXPECT_FALSE(PlanScheduledRun(in).periodStart);
  EXPECT_EQ(ScheduleOfIndex(9), Schedule::Daily);
}

}  // namespace
}  // namespace zob
