// The words of an unattended run's report for what the run chose: the kind
// of back-up, why, the tape and the drives. Values in, text out.
#pragma once
#include <string>

#include "base/exit_code.h"
#include "model/schedule.h"

namespace zob {

// What the run does, in the terms the texts need.
struct RunChoice {
  bool backupEnabled = true;  // false: user-controlled (/T)
  bool modifiedOnly = false;  // /M, or modified files on the same tape
  bool appendMode = false;    // /A, or modified files on the same tape
  int set = 0;                // set index 0 to 6, 7 the Modified Files tape
  std::string firstDrive, lastDrive;
  int driveSpan = 0;       // drives minus one; -1 none
  std::string whyNoDrive;  // with driveSpan -1: why ("drive C: is not ready")
};

std::string SetName(int index);  // "set 2", "the Modified Files tape (set 8)"
std::string WhyText(const SchedulePlan& plan, Schedule schedule, const RunChoice& choice);
std::string KindText(const RunChoice& choice, bool sameTape);
std::string TapeText(const RunChoice& choice, const SchedulePlan& plan, Schedule schedule);
std::string DrivesText(const RunChoice& choice);
// "Monday 03-01-2027 02:00:05".
std::string StartedText(const CivilDate& date, const std::string& timeOfDay);
// The exit code in words; recorded: the history was written.
std::string ExitMeaning(ExitCode code, bool filesSkipped, bool recorded);

}  // namespace zob
