/*
 * Puts a run's plan and choice into the words of its report. The functions build strings from
 * their arguments and keep no state, so they can be called in any order. The plan must come from
 * the same schedule that is passed beside it, since the week or month wording follows the schedule
 * while the dates follow the plan.
 */
#include "model/unattended_texts.h"

#include "model/rotation.h"

namespace zob {
namespace {

const char* const kWeekdays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                 "Friday", "Saturday", "Sunday"};

std::string SwitchesText(const RunChoice& choice) {
  std::string s;
  if (choice.modifiedOnly) s += "/M";
  if (choice.appendMode) s += s.empty() ? "/A" : " /A";
  if (!choice.backupEnabled) s += s.empty() ? "/T" : " /T";
  return s;
}

std::string PeriodWord(Schedule schedule) { return schedule == Schedule::Monthly ? "month" : "week"; }

std::string FullDayText(Schedule schedule) { return schedule == Schedule::Monthly ? "the 1st" : "Monday"; }

std::string ScheduleName(Schedule schedule) {
  switch (schedule) {
    case Schedule::Weekly: return "weekly schedule";
    case Schedule::Monthly: return "monthly schedule";
    default: return "daily schedule";
  }
}

}  // namespace

std::string SetName(int index) {
  // Indexes count from 0 and the names from 1, so index 1 reads "set 2".
  return index == kModifiedTape ? "the Modified Files tape (set 8)" : "set " + std::to_string(index + 1);
}

std::string WhyText(const SchedulePlan& plan, Schedule schedule, const RunChoice& choice) {
  const std::string name = ScheduleName(schedule);
  switch (plan.reason) {
    case RunReason::EveryRunFull: return name + ": a full back-up every run";
    case RunReason::FullDay: return name + ": " + FullDayText(schedule) + " is the full back-up day";
    // periodStart may be read without a test because PlanScheduledRun fills it before it gives
    // this reason. A weekly run on Wednesday 03-03-2027 names Monday 03-01-2027 as the day missed.
    case RunReason::MissedFullDay:
      return name + ": no full back-up yet this " + PeriodWord(schedule) + " (the full back-up day, " +
             FullDayText(schedule) + " " + RecordDateText(*plan.periodStart) +
             ", was missed), so this run is the full one";
    // This reason is given only when the plan holds a newest back-up, so lastBackup and set are
    // both filled here.
    case RunReason::FullAlreadyMade:
      return name + ": this " + PeriodWord(schedule) + "'s full back-up is on " + SetName(plan.set) +
             " (written last on " + RecordDateText(*plan.lastBackup) +
             "); modified files go to the same tape";
    case RunReason::Switches:
      return "the command line asked for it (" + SwitchesText(choice) + "), not the " + name;
  }
  return {};
}

// The order of the tests matters: a same-tape run also has modifiedOnly and appendMode set, and
// would otherwise read as a plain "Modified files, appended".
std::string KindText(const RunChoice& choice, bool sameTape) {
  if (!choice.backupEnabled) return "none (user-controlled, /T)";
  if (sameTape) return "Modified files, appended to the same tape";
  std::string kind = choice.modifiedOnly ? "Modified files" : "Full back-up";
  return choice.appendMode ? kind + ", appended" : kind;
}

std::string TapeText(const RunChoice& choice, const SchedulePlan& plan, Schedule schedule) {
  std::string set = SetName(choice.set);
  // SetName begins with "the" or "set", so one test of the first letter is enough to make the
  // capital that opens the line.
  set[0] = static_cast<char>(set[0] == 't' ? 'T' : 'S');
  if (plan.kind == RunKind::ModifiedSameTape)
    return set + ", appended after this " + PeriodWord(schedule) + "'s full back-up";
  return set + (choice.appendMode ? ", appended after what the tape holds" : ", overwritten");
}

std::string DrivesText(const RunChoice& choice) {
  if (choice.driveSpan < 0)
    return "none (" +
           (choice.whyNoDrive.empty() ? std::string("the first drive of the range is not ready")
                                      : choice.whyNoDrive) +
           ")";
  // The span is one less than the count: C through E has span 2 and reads "(3 drives)".
  const int count = choice.driveSpan + 1;
  if (count == 1) return choice.firstDrive + " (1 drive)";
  return choice.firstDrive + " through " + choice.lastDrive + " (" + std::to_string(count) + " drives)";
}

std::string StartedText(const CivilDate& date, const std::string& timeOfDay) {
  // Weekday counts from Monday as 0, the order of kWeekdays; 01-01-1970 gives 3, Thursday.
  return std::string(kWeekdays[Weekday(date)]) + " " + RecordDateText(date) + " " + timeOfDay;
}

std::string ExitMeaning(ExitCode code, bool filesSkipped, bool recorded) {
  const int status = StatusOf(code);
  // For the numbered sets the exit status is itself the number printed, so no 1 is added as in
  // SetName.
  if (status >= StatusOf(SetWritten(0)) && status <= StatusOf(SetWritten(6)))
    return "set " + std::to_string(status) + " was written";
  if (code == SetWritten(7)) return "the Modified Files tape was written";
  if (code == ExitCode::kNothingRun) return "command-line error or help: nothing was run";
  // Skipped files alone are not enough: without a recorded history the run falls through to the
  // plain failure.
  if (recorded && filesSkipped)
    return "files were skipped: the set was recorded, but the run counts as failed";
  return "the run failed: nothing was recorded";
}

}  // namespace zob
