#include "model/schedule.h"

#include <cctype>
#include <cstdio>

#include "model/rotation.h"

namespace zob {
namespace {

int TwoOrFourDigits(std::string_view text) {
  int value = 0;
  for (char ch : text) {
    if (!std::isdigit(static_cast<unsigned char>(ch))) return -1;
    value = value * 10 + (ch - '0');
  }
  return value;
}

bool IsValid(const CivilDate& d) {
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.year < 1) return false;
  return DateOfDays(DaysOfDate(d)) == d;  // rejects 02-30 and the like
}

}  // namespace

Schedule ScheduleOfIndex(int scheduleIndex) {
  switch (scheduleIndex) {
    case 1: return Schedule::Weekly;
    case 2: return Schedule::Monthly;
    default: return Schedule::Daily;
  }
}

// The civil-calendar conversions of H. Hinnant's date algorithms.
long DaysOfDate(const CivilDate& date) {
  const long y = date.year - (date.month <= 2 ? 1 : 0);
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long mp = (date.month + 9) % 12;
  const long doy = (153 * mp + 2) / 5 + date.day - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate DateOfDays(long days) {
  days += 719468;
  const long era = (days >= 0 ? days : days - 146096) / 146097;
  const long doe = days - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  return CivilDate{year, month, day};
}

int Weekday(const CivilDate& date) {
  // 1 January 1970 was a Thursday (3 counted from Monday).
  const long w = (DaysOfDate(date) + 3) % 7;
  return static_cast<int>(w < 0 ? w + 7 : w);
}

std::optional<CivilDate> DateOfRecord(std::string_view record) {
  if (record.size() < 10 || record[2] != '-' || record[5] != '-') return std::nullopt;
  CivilDate d{TwoOrFourDigits(record.substr(6, 4)), TwoOrFourDigits(record.substr(0, 2)),
              TwoOrFourDigits(record.substr(3, 2))};
  if (!IsValid(d)) return std::nullopt;
  return d;
}

std::string RecordDateText(const CivilDate& date) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", date.month, date.day, date.year);
  return buf;
}

namespace {

// A plan that knows only the newest back-up of a numbered set; on equal
// dates the lower set, as the rotation counts it.
SchedulePlan PlanWithNewestBackup(const std::array<std::string, 8>& history) {
  SchedulePlan plan;
  for (int i = 0; i < kModifiedTape; ++i) {
    auto date = DateOfRecord(history[static_cast<size_t>(i)]);
    if (date && (!plan.lastBackup || DaysOfDate(*date) > DaysOfDate(*plan.lastBackup))) {
      plan.lastBackup = date;
      plan.lastBackupSet = i;
    }
  }
  return plan;
}

}  // namespace

SchedulePlan PlanScheduledRun(const ScheduleInput& in) {
  SchedulePlan plan = PlanWithNewestBackup(in.history);
  // With /T a batch file runs the tape software on the set it is given: it
  // cannot know of a modified back-up on the same tape, so the run is the
  // one the switches give, as on the main screen.
  if (in.modifiedSwitch || in.appendSwitch || in.userControlled) {
    plan.kind = RunKind::AsSwitches;
    plan.reason = RunReason::Switches;
    return plan;
  }
  const long today = DaysOfDate(in.today);
  switch (in.schedule) {
    case Schedule::Daily: plan.reason = RunReason::EveryRunFull; return plan;
    case Schedule::Weekly: plan.periodStart = DateOfDays(today - Weekday(in.today)); break;
    case Schedule::Monthly: plan.periodStart = CivilDate{in.today.year, in.today.month, 1}; break;
  }
  // A numbered set written in this period means its full back-up was made:
  // the first run of a period is always a full one (a modified back-up on
  // the Modified Files tape does not count, it is no numbered set). A date
  // after today (a clock set back) is no back-up of this period.
  const long start = DaysOfDate(*plan.periodStart);
  const bool fullMade = plan.lastBackup && DaysOfDate(*plan.lastBackup) >= start &&
                        DaysOfDate(*plan.lastBackup) <= today && plan.lastBackupSet <= in.highestSet;
  if (fullMade) {
    plan.kind = RunKind::ModifiedSameTape;
    plan.reason = RunReason::FullAlreadyMade;
    plan.set = plan.lastBackupSet;
  } else {
    plan.kind = RunKind::Full;
    plan.reason = today == start ? RunReason::FullDay : RunReason::MissedFullDay;
  }
  return plan;
}

HistoryMarks SameTapeMarks(int set, bool setWasVerified, bool verifiedNow) {
  return HistoryMarks{set, setWasVerified || verifiedNow ? set : -1, false};
}

}  // namespace zob
