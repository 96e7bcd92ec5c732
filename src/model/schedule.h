// The full back-up schedule of the set-up, acted on by unattended runs: the
// kind of back-up a run makes follows from the schedule, the date and the
// history of the tape sets, and nothing else.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace zob {

enum class Schedule { Daily, Weekly, Monthly };

// The schedule stored in the configuration (its digit 0, 1 or 2); any other
// value is taken as the daily schedule, the one that only ever makes full
// back-ups.
Schedule ScheduleOfIndex(int scheduleIndex);

struct CivilDate {
  int year = 0, month = 0, day = 0;
  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// Days since 1 January 1970 (negative before it).
long DaysOfDate(const CivilDate& date);
CivilDate DateOfDays(long days);
// 0 Monday to 6 Sunday.
int Weekday(const CivilDate& date);
// The MM-DD-YYYY date of a history record's first ten characters; nothing
// for "Never" or anything that is not a date.
std::optional<CivilDate> DateOfRecord(std::string_view record);
// MM-DD-YYYY.
std::string RecordDateText(const CivilDate& date);

enum class RunKind {
  Full,              // the next set of the rotation, overwritten
  ModifiedSameTape,  // modified files, appended to the set of this period's full back-up
  AsSwitches,        // /M, /A or /T on the command line chose the kind
};

enum class RunReason {
  EveryRunFull,     // daily schedule
  FullDay,          // Monday (weekly) or the 1st (monthly)
  MissedFullDay,    // no full back-up yet in this week or month
  FullAlreadyMade,  // this period's full back-up exists: modified files now
  Switches,         // /M, /A or /T
};

struct ScheduleInput {
  Schedule schedule = Schedule::Daily;
  CivilDate today;
  std::array<std::string, 8> history;  // the records of LastArc.dt, index 7 the Modified Files tape
  int highestSet = 2;                  // number of tape sets minus one
  bool modifiedSwitch = false;         // /M
  bool appendSwitch = false;           // /A
  bool userControlled = false;         // /T: the caller runs the tape software itself
};

struct SchedulePlan {
  RunKind kind = RunKind::Full;
  RunReason reason = RunReason::EveryRunFull;
  // With ModifiedSameTape: the set index whose tape gets the modified files.
  int set = -1;
  // Weekly and monthly: the first day of this week (Monday) or month.
  std::optional<CivilDate> periodStart;
  // The newest back-up of a numbered set and its set index, when there is one.
  std::optional<CivilDate> lastBackup;
  int lastBackupSet = -1;
};

SchedulePlan PlanScheduledRun(const ScheduleInput& in);

// How the history records a modified back-up appended to the tape of a
// numbered set: on that set, with today's date, the mark of the last
// recorded run, and the verified mark its full back-up had (or got now); the
// Modified Files tape was not written and keeps its record. These are the
// values WriteHistory records a run from: it writes "+" for the set used when
// that is the set verified, and touches the Modified Files record only for a
// modified-files run on that tape.
struct HistoryMarks {
  int currentSet = 0;
  int verifySet = -1;
  bool modifiedOnly = false;
};
HistoryMarks SameTapeMarks(int set, bool setWasVerified, bool verifiedNow);

}  // namespace zob
