#include "app/unattended.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "app/child_runner.h"
#include "app/command_line_step.h"
#include "app/results.h"
#include "app/run_report.h"
#include "app/tape_run.h"
#include "base/atomic_file.h"
#include "base/drive_map.h"
#include "base/drive_stats.h"
#include "base/folder_lock.h"
#include "base/folder_usage.h"
#include "base/program_exit.h"
#include "base/root_trust.h"
#include "base/text.h"
#include "console/clock.h"
#include "console/console.h"
#include "console/headless_backend.h"
#include "console/terminal.h"
#include "model/command_line.h"
#include "model/config_block.h"
#include "model/drive_plan.h"
#include "model/history.h"
#include "model/outcome.h"
#include "model/rotation.h"
#include "model/run_state.h"
#include "model/schedule.h"
#include "model/unattended_texts.h"
#include "screens/folder_figures.h"

namespace zob {
namespace {

constexpr int kCommandLineExit = 99;

CivilDate Today() {
  const std::tm now = LocalNow();
  return CivilDate{now.tm_year + 1900, now.tm_mon + 1, now.tm_mday};
}

RunChoice ChoiceOf(const RunState& rs) {
  return RunChoice{rs.BackupEnabled, rs.ModifiedOnly, rs.AppendMode, rs.rotation.currentSet,
                   rs.FirstDrive,    rs.LastDrive,    rs.DriveSpan,
                   rs.EmptyRangeReason};
}

// The outcome's text, or the reason when one is known.
std::string WhyNotComplete(const RunState& rs) {
  return rs.OutcomeReason.empty() ? std::string(OutcomeText(rs.Outcome)) : rs.OutcomeReason;
}

bool Failed(const DrivePassResult& r) {
  return r.outcome == kCancelled || r.outcome == kNoTape || r.timedOut;
}

// The lines of text that hold more than blanks.
int CountLines(const std::string& text) {
  int n = 0;
  for (std::string_view line : SplitLines(text))
    if (line.find_first_not_of(" \r\t") != std::string_view::npos) ++n;
  return n;
}

std::vector<std::string> HistoryNow() {
  RunState& rs = RS();
  std::vector<std::string> lines;
  try {
    ReadHistory();
  } catch (const std::exception& e) {
    return {std::string("cannot be read: ") + e.what()};
  }
  for (int i = 0; i <= rs.rotation.highestSet; ++i)
    lines.push_back(HistoryLine(i, rs.History[static_cast<size_t>(i)]));
  lines.push_back(HistoryLine(kModifiedTape, rs.History[kModifiedTape]));
  return lines;
}

class UnattendedRun {
 public:
  explicit UnattendedRun(const UnattendedOptions& options) : options_(options) {}

  UnattendedResult Run() {
    report_.started = StartedText(Today(), TimeOfDayText());
    SetDrivePassListener([this](const DrivePassResult& r) { Heard(r); });
    int code = 0;
    try {
      code = Steps();
    } catch (const NobodyToAnswer&) {
      Stopped("The run stopped at a message that waits for an answer; nobody was there to give it.");
    } catch (const ProgramExit& e) {
      code = e.code;
      Stopped(code == kCommandLineExit ? "The command line ended the run:"
                                       : "The run ended early:");
    } catch (const std::exception& e) {
      Stopped(std::string("The run failed: ") + e.what());
    }
    SetDrivePassListener({});
    if (report_.result.empty()) report_.result = "Back-up Cancelled: nothing was run";
    if (historyRead_) report_.history = HistoryNow();
    if (!recorded_ && historyRead_) report_.history.insert(report_.history.begin(), "(unchanged by this run)");
    report_.exitCode = code;
    report_.exitMeaning = ExitMeaning(code, RS().Outcome == kFilesSkipped, recorded_);
    if (report_.totalTime.empty()) report_.totalTime = "00:00:00";
    return {code, FormatReport(report_)};
  }

 private:
  int Steps() {
    RunState& rs = RS();
    ReadSettings(rs);
    const bool sameTape = PlanThisRun(rs);
    const bool due = rs.rotation.currentSet == rs.rotation.verifySet;
    report_.reachedRun = true;
    DeleteOldSkipList(rs.SkipListName);
    rs.Outcome = kCompleted;
    const bool verifyRan = rs.BackupEnabled && RunTapeSoftware(rs);
    report_.verification = VerificationText(due, verifyRan);
    Results();
    if (RecordsHistory(rs.Outcome)) Record(rs, sameTape, verifyRan);
    return ExitCodeOf(rs.Outcome, rs.rotation.currentSet);
  }

  // Names, configuration, command line, history and the drive range.
  void ReadSettings(RunState& rs) {
    rs.CommandTail = options_.tail;
    report_.ignored = IgnoredSwitches(options_.tail);
    ReadTapeSoftwareNames();
    ReadConfiguration();
    ParseCommandLine();
    rs.MousePresent = false;
    ReadHistory();
    historyRead_ = true;
    // With disk statistics the drives measured decide the range.
    if (rs.DiskStats) {
      const DrivePlan plan = PlanDrives(rs.FirstDrive, rs.LastDrive, MeasureDrive, PlaceOfDrive);
      UseDrivePlan(rs, plan);
      // the data under drives that are folders, for the rate
      AwaitFolderFigures(plan, rs.WindowTop);
      FinishFolderFigures(rs);
    }
  }

  // The kind of back-up the schedule asks for today, and the report's words
  // for it; true for modified files appended to the full back-up's set.
  bool PlanThisRun(RunState& rs) {
    const Schedule schedule = ScheduleOfIndex(rs.ScheduleIndex);
    const SchedulePlan plan = PlanScheduledRun(
        {schedule, Today(), rs.History, rs.rotation.highestSet, rs.ModifiedOnly, rs.AppendMode,
         !rs.BackupEnabled});
    const bool sameTape = plan.kind == RunKind::ModifiedSameTape;
    if (sameTape) {
      rs.rotation.currentSet = plan.set;
      rs.ModifiedOnly = true;
      rs.AppendMode = true;
    }
    const RunChoice choice = ChoiceOf(rs);
    report_.kind = KindText(choice, sameTape);
    report_.why = WhyText(plan, schedule, choice);
    report_.tape = TapeText(choice, plan, schedule);
    if (rs.TapeSoftwareIndex >= 1 && rs.TapeSoftwareIndex <= 10)
      report_.software = rs.TapeSoftwareNames[static_cast<size_t>(rs.TapeSoftwareIndex)];
    report_.drives = DrivesText(choice);
    report_.backupRun = rs.BackupEnabled;
    return sameTape;
  }

  // The back-up, and the verification when it is due; true when the
  // verification ran.
  bool RunTapeSoftware(RunState& rs) {
    bool verifyRan = false;
    const std::string startTime = TimeOfDayText();
    ClearScreen();
    RunBackup();
    if (rs.Outcome == kNoTape) {
      Stopped("The tape check found no cartridge in the drive:");
    } else if (VerifiesAfterBackup(rs.Outcome, rs.rotation.currentSet, rs.rotation.verifySet,
                                   !rs.DrivesDone.empty())) {
      // Nobody can change the cartridge: the verification goes ahead with
      // what the tape software can reach, and its outcome decides.
      RunVerify();
      verifyRan = true;
    }
    // The history claims a verification only when one ran to its end.
    if (!verifyRan) rs.rotation.verifySet = -1;
    elapsed_ = ElapsedTime(startTime, TimeOfDayText());
    reported_ = DecideOutcome(
      {rs.Outcome, rs.TotalBytes, rs.DiskStats, rs.ModifiedOnly, !rs.DrivesDone.empty()});
    rs.Outcome = reported_.counted;
    report_.totalTime = ClockText(elapsed_.InSeconds());
    return verifyRan;
  }

  // The history written for an outcome that is recorded.
  void Record(RunState& rs, bool sameTape, bool verifyRan) {
    if (sameTape) {
      const HistoryMarks marks =
          SameTapeMarks(rs.rotation.currentSet, rs.rotation.verified[static_cast<size_t>(rs.rotation.currentSet)],
                        verifyRan && rs.Outcome == kCompleted);
      rs.rotation.currentSet = marks.currentSet;
      rs.rotation.verifySet = marks.verifySet;
      rs.ModifiedOnly = marks.modifiedOnly;
    }
    WriteHistory();
    recorded_ = true;
  }

  void Heard(const DrivePassResult& r) {
    ReportedPass p{r, options_.timeLimit, {}};
    if (Failed(r)) p.screen = ScreenLines(TheScreen());
    report_.passes.push_back(std::move(p));
  }

  void Stopped(const std::string& why) {
    report_.stopped = why;
    report_.stopScreen = ScreenLines(TheScreen());
  }

  std::string VerificationText(bool due, bool ran) const {
    const RunState& rs = RS();
    if (!rs.BackupEnabled) return "none (no tape software was run)";
    if (!due) return "not due (" + SetName(rs.rotation.nextVerifySet) + " is next to verify)";
    if (!ran) return SetName(rs.rotation.currentSet) + " was due, but the back-up did not complete";
    if (rs.Outcome == kCompleted) return SetName(rs.rotation.currentSet) + " verified: recorded as verified";
    return SetName(rs.rotation.currentSet) + " failed (" + WhyNotComplete(rs) +
           "): not recorded as verified";
  }

  void Results() {
    RunState& rs = RS();
    if (rs.SkipListName.size() > 0) {
      if (auto list = DrivePath('C', rs.SkipListName)) {
        if (auto text = ReadOwnFile(*list, kMaxSkipList).text) {
          report_.skippedFiles = CountLines(*text);
          report_.skipList = *list;
        }
      }
    }
    if (!rs.BackupEnabled) {
      report_.result = "User-controlled: the set was chosen and recorded";
    } else if (rs.Outcome != kCompleted) {
      report_.result = "Back-up Cancelled: " + WhyNotComplete(rs);
    } else {
      // The outcome as it counts: a run that the results window titles
      // "Back-up Cancelled" only because its last drive had nothing to do
      // (or skipped files) is complete in the history and the exit code.
      report_.result = "Back-up Complete";
      if (reported_.reported != kCompleted)
        report_.result += std::string(" (the last drive: ") + OutcomeText(reported_.reported) + ")";
      report_.rate = RateText(rs.TotalBytes, elapsed_);
      while (!report_.rate.empty() && report_.rate.front() == ' ') report_.rate.erase(0, 1);
    }
  }

  const UnattendedOptions& options_;
  RunReport report_;
  RunOutcome reported_;
  Elapsed elapsed_;  // of the tape software's run
  bool historyRead_ = false;
  bool recorded_ = false;
};

// The report added to the log, a blank line after the reports before it.
// The log is appended to, never rewritten: what it held stays as it was.
WriteError AppendLog(const std::string& path, const std::string& report) {
  struct stat st {};
  const bool hasText = ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
  return AppendToOwnFile(path, (hasText ? "\n" : "") + report);
}

// A message on standard error; if even that cannot be written, the exit
// code is all that is left to say it.
void Complain(const std::string& what) { (void)WriteAll(STDERR_FILENO, "zob: " + what + "\n"); }

}  // namespace

UnattendedResult RunUnattended(const UnattendedOptions& options) {
  // Every program the run starts knows that nobody is there to press a key.
  ::setenv("ZOB_UNATTENDED", "1", 1);
  InstallBackend(MakeHeadlessBackend());
  CatchEndSignals();
  SetCommandTimeLimit(options.timeLimit);
  UnattendedRun run(options);
  UnattendedResult result = run.Run();
  SetCommandTimeLimit(0);
  return result;
}

int UnattendedMain(const std::vector<std::string>& args) {
  // A closed pipe on standard output is a failed write, not the end of the
  // run (the programs it starts get the default again).
  ::signal(SIGPIPE, SIG_IGN);
  UnattendedArgs parsed = ParseUnattendedArgs(args);
  if (!parsed.options) {
    std::fprintf(stderr, "zob: %s (try zob --help).\n", parsed.error.c_str());
    return kCommandLineExit;
  }
  if (const std::optional<std::string> refusal = RootRefusal()) {
    Complain(*refusal);
    return kCommandLineExit;
  }
  FolderLockResult lock = TakeFolderLock(".");
  if (!lock.lock.Held()) {
    std::fprintf(stderr, "%s\n", lock.Refusal().c_str());
    return kCommandLineExit;
  }
  UnattendedResult result = RunUnattended(*parsed.options);
  // The log first: standard output may be a pipe nobody reads any more.
  if (!parsed.options->logFile.empty()) {
    if (WriteError err = AppendLog(parsed.options->logFile, result.report))
      Complain("the report was not added to the log: " + *err);
  }
  if (!WriteAll(STDOUT_FILENO, result.report))
    Complain(std::string("the report was not written to standard output: ") + std::strerror(errno));
  return result.exitCode;
}

}  // namespace zob
