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
#include "app/history_file.h"
#include "app/results.h"
#include "app/run_report.h"
#include "app/run_steps.h"
#include "app/tape_run.h"
#include "base/atomic_file.h"
#include "base/drive_map.h"
#include "base/drive_stats.h"
#include "base/folder_lock.h"
#include "base/folder_usage.h"
#include "base/program_exit.h"
#include "base/root_trust.h"
#include "base/text.h"
#include "base/unique_fd.h"
#include "console/clock.h"
#include "console/console.h"
#include "console/headless_backend.h"
#include "console/terminal.h"
#include "model/command_line.h"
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

CivilDate Today(const Clock& clock) {
  const std::tm now = clock.LocalNow();
  return CivilDate{now.tm_year + 1900, now.tm_mon + 1, now.tm_mday};
}

RunChoice ChoiceOf(const RunState& rs) {
  return RunChoice{rs.BackupEnabled, rs.ModifiedOnly, rs.AppendMode, rs.rotation.currentSet,
                   rs.FirstDrive,    rs.LastDrive,    rs.DriveSpan,  rs.EmptyRangeReason};
}

// The outcome's text, or the reason when one is known.
std::string WhyNotComplete(const RunState& rs) {
  return rs.OutcomeReason.empty() ? std::string(OutcomeText(rs.Outcome)) : rs.OutcomeReason;
}

// Decides which passes keep their last screen in the report. A pass with no files or with skipped
// files does not count as failed here.
bool Failed(const DrivePassResult& r) {
  return r.outcome == kCancelled || r.outcome == kNoTape || r.timedOut;
}

// The lines of text that hold more than blanks.
int CountLines(const std::string& text) {
  int n = 0;
  // A line holding only a carriage return counts as blank, so "A\r\n\r\n" gives 1.
  for (std::string_view line : SplitLines(text))
    if (line.find_first_not_of(" \r\t") != std::string_view::npos) ++n;
  return n;
}

// The history as the run leaves it, read again from the file.
std::vector<std::string> HistoryNow(const RunState& rs) {
  HistoryRead now;
  try {
    now = ReadHistory(RotationSettingsOf(rs));
  } catch (const std::exception& e) {
    return {std::string("cannot be read: ") + e.what()};
  }
  std::vector<std::string> lines;
  for (int i = 0; i <= now.rotation.highestSet; ++i)
    lines.push_back(HistoryLine(i, now.records[static_cast<size_t>(i)]));
  lines.push_back(HistoryLine(kModifiedTape, now.records[kModifiedTape]));
  return lines;
}

class UnattendedRun : public RunFace {
 public:
  UnattendedRun(Console& con, SshConnections& ssh, RunState& rs, const UnattendedOptions& options)
      : rs_(rs), options_(options), con_(con), ssh_(ssh) {}

  UnattendedResult Run() {
    report_.started = StartedText(Today(con_.clock()), con_.clock().TimeOfDayText());
    ExitCode code = ExitCode::kNoSetWritten;
    try {
      rs_.CommandTail = options_.tail;
      report_.ignored = IgnoredSwitches(options_.tail);
      code = RunSteps(con_, ssh_, rs_, *this);
    } catch (const NobodyToAnswer&) {
      Stopped("The run stopped at a message that waits for an answer; nobody was there to give it.");
    } catch (const ProgramExit& e) {
      code = e.code;
      Stopped(code == ExitCode::kNothingRun ? "The command line ended the run:" : "The run ended early:");
    } catch (const std::exception& e) {
      Stopped(std::string("The run failed: ") + e.what());
    }
    if (report_.result.empty()) report_.result = "Back-up Cancelled: nothing was run";
    if (historyRead_) report_.history = HistoryNow(rs_);
    if (!recorded_ && historyRead_)
      report_.history.insert(report_.history.begin(), "(unchanged by this run)");
    report_.exitCode = StatusOf(code);
    report_.exitMeaning = ExitMeaning(code, rs_.Outcome == kFilesSkipped, recorded_);
    if (report_.totalTime.empty()) report_.totalTime = "00:00:00";
    return {code, FormatReport(report_)};
  }

  void Opening() override {}
  void Configured() override {}
  bool MouseAnswers() override { return false; }
  void CommandLineRead(const RunState&) override {}
  void HistoryRead() override { historyRead_ = true; }
  void ShowDisks(const RunState&, const DrivePlan*) override {}

  // The data under drives that are folders counts in the rate; then the
  // schedule decides the kind of back-up.
  void Choose(RunState& rs, FolderFigures& figures) override {
    figures.Finish(rs);
    sameTape_ = PlanThisRun(rs);
    due_ = rs.rotation.currentSet == rs.rotation.verifySet;
    report_.reachedRun = true;
  }

  TapeRunOptions TapeOptions() override {
    TapeRunOptions options;
    options.limits.timeLimit = options_.timeLimit;
    options.listener = [this](const DrivePassResult& r) { Heard(r); };
    return options;
  }
  void BeforeTapeSoftware() override {}
  void NoTape() override { Stopped("The tape check found no cartridge in the drive:"); }
  // Nobody can change the cartridge: the verification goes ahead with what
  // the tape software can reach, and its outcome decides.
  bool MayVerify(const RunState&) override { return true; }

  void TapeSoftwareDone(const RunState&, const RunOutcome& outcome, const Elapsed& elapsed) override {
    elapsed_ = elapsed;
    reported_ = outcome;
    report_.totalTime = ClockText(elapsed_.InSeconds());
  }

  void Results(const RunState& rs, bool verifyRan) override {
    report_.verification = VerificationText(due_, verifyRan);
    if (rs.SkipListName.size() > 0) {
      if (auto list = DrivePath(rs.Drives, 'C', rs.SkipListName)) {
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

  // A same-tape back-up is recorded with the marks of the set it joined.
  void BeforeRecord(RunState& rs, bool verifyRan) override {
    if (!sameTape_) return;
    const HistoryMarks marks = SameTapeMarks(
        rs.rotation.currentSet, rs.rotation.verified[static_cast<size_t>(rs.rotation.currentSet)],
        verifyRan && rs.Outcome == kCompleted);
    rs.rotation.currentSet = marks.currentSet;
    rs.rotation.verifySet = marks.verifySet;
    rs.ModifiedOnly = marks.modifiedOnly;
  }
  void Recorded() override { recorded_ = true; }
  void Closing() override {}

 private:
  // The kind of back-up the schedule asks for today, and the report's words
  // for it; true for modified files appended to the full back-up's set.
  bool PlanThisRun(RunState& rs) {
    const Schedule schedule = ScheduleOfIndex(rs.ScheduleIndex);
    const SchedulePlan plan =
        PlanScheduledRun({schedule, Today(con_.clock()), rs.History, rs.rotation.highestSet, rs.ModifiedOnly,
                          rs.AppendMode, !rs.BackupEnabled});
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

  void Heard(const DrivePassResult& r) {
    ReportedPass p{r, options_.timeLimit, {}};
    if (Failed(r)) p.screen = ScreenLines(con_.screen());
    report_.passes.push_back(std::move(p));
  }

  void Stopped(const std::string& why) {
    report_.stopped = why;
    report_.stopScreen = ScreenLines(con_.screen());
  }

  std::string VerificationText(bool due, bool ran) const {
    const RunState& rs = rs_;
    if (!rs.BackupEnabled) return "none (no tape software was run)";
    if (!due) return "not due (" + SetName(rs.rotation.nextVerifySet) + " is next to verify)";
    if (!ran) return SetName(rs.rotation.currentSet) + " was due, but the back-up did not complete";
    if (rs.Outcome == kCompleted) return SetName(rs.rotation.currentSet) + " verified: recorded as verified";
    return SetName(rs.rotation.currentSet) + " failed (" + WhyNotComplete(rs) + "): not recorded as verified";
  }

  RunState& rs_;
  const UnattendedOptions& options_;
  RunReport report_;
  RunOutcome reported_;
  Elapsed elapsed_;  // of the tape software's run
  bool sameTape_ = false;
  bool due_ = false;
  bool historyRead_ = false;
  bool recorded_ = false;
  Console& con_;
  SshConnections& ssh_;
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

UnattendedResult RunUnattended(Console& con, SshConnections& ssh, RunState& rs,
                               const UnattendedOptions& options) {
  // Every program the run starts knows that nobody is there to press a key.
  ::setenv("ZOB_UNATTENDED", "1", 1);
  con.Install(MakeHeadlessBackend());
  CatchEndSignals();
  UnattendedRun run(con, ssh, rs, options);
  return run.Run();
}

ExitCode UnattendedMain(Console& con, SshConnections& ssh, RunState& rs,
                        const std::vector<std::string>& args) {
  // A closed pipe on standard output is a failed write, not the end of the
  // run (the programs it starts get the default again).
  ::signal(SIGPIPE, SIG_IGN);
  UnattendedArgs parsed = ParseUnattendedArgs(args);
  if (!parsed.options) {
    std::fprintf(stderr, "zob: %s (try zob --help).\n", parsed.error.c_str());
    return ExitCode::kNothingRun;
  }
  if (const std::optional<std::string> refusal = RootRefusal()) {
    Complain(*refusal);
    return ExitCode::kNothingRun;
  }
  FolderLockResult lock = TakeFolderLock(".");
  if (!lock.lock.Held()) {
    std::fprintf(stderr, "%s\n", lock.Refusal().c_str());
    return ExitCode::kNothingRun;
  }
  UnattendedResult result = RunUnattended(con, ssh, rs, *parsed.options);
  // The log first: standard output may be a pipe nobody reads any more.
  if (!parsed.options->logFile.empty()) {
    if (WriteError err = AppendLog(parsed.options->logFile, result.report))
      Complain("the report was not added to the log: " + *err);
  }
  if (!WriteAll(STDOUT_FILENO, result.report))
    Complain(ErrnoMessage("the report was not written to standard output"));
  return result.exitCode;
}

}  // namespace zob
