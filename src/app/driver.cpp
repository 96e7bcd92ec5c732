#include "app/driver.h"

#include <cstdio>

#include "app/drive_map_notice.h"
#include "app/command_line_step.h"
#include "app/results.h"
#include "app/tape_run.h"
#include "base/drive_map.h"
#include "base/folder_usage.h"
#include "base/program_exit.h"
#include "console/clock.h"
#include "console/console.h"
#include "model/config_block.h"
#include "model/drive_plan.h"
#include "model/history.h"
#include "model/outcome.h"
#include "model/run_state.h"
#include "screens/folder_figures.h"
#include "screens/main_loop.h"
#include "screens/status_windows.h"
#include "screens/tape_window.h"
#include "ui/exit_reminder.h"
#include "ui/inform.h"

namespace zob {
namespace {

constexpr int kCancelExitCode = 99;

void RunTapeSoftware() {
  RunState& rs = RS();
  const std::string startTime = TimeOfDayText();
  const ScreenBuffer mainScreen = ScrSave();
  ClearScreen();
  RunBackup();
  // A drive that ended with skipped files ends the pass before the
  // verification, and a run that backed up no drive has nothing to verify
  // (its outcome stays that of the back-up pass).
  bool verified = false;
  if (VerifiesAfterBackup(rs.Outcome, rs.rotation.currentSet, rs.rotation.verifySet, !rs.DrivesDone.empty())) {
    bool verify = true;
    if (rs.rotation.highestSet > 1) {
      Beep();
      verify = Inform({.row = 8, .col = 15, .width = 50, .kind = BoxKind::Warning,
                       .mouse = rs.MousePresent, .sound = WindowSound::Chirp,
                       .title = "Insert Tape #1",
                       .message = "Please re-insert the first tape cartridge in the drive so that "
                                  "it may be verified."}) == BoxAnswer::Accept;
    }
    if (verify) {
      RunVerify();
      verified = true;
    }
  }
  // The history claims a verification only when one ran to its end.
  if (!verified) rs.rotation.verifySet = -1;
  const Elapsed elapsed = ElapsedTime(startTime, TimeOfDayText());
  ScrRest(mainScreen);
  const RunOutcome outcome =
      DecideOutcome(
      {rs.Outcome, rs.TotalBytes, rs.DiskStats, rs.ModifiedOnly, !rs.DrivesDone.empty()});
  rs.Outcome = outcome.counted;
  ShowResults(rs, outcome, elapsed);
  SetColor(7, 0);
}

// The disk window: with statistics, the drives are measured and the plan
// made from them decides the range the run backs up; the data under the
// drives that are folders is counted while the main screen is up.
void ShowDisks() {
  RunState& rs = RS();
  if (!rs.DiskStats) {
    ShowSmallDiskWindow(rs);
    return;
  }
  const DrivePlan plan = PlanDrives(rs.FirstDrive, rs.LastDrive, MeasureDrive, PlaceOfDrive);
  UseDrivePlan(rs, plan);
  ShowDiskStatistics(rs, plan);
  AwaitFolderFigures(plan, rs.WindowTop);
}

}  // namespace

int RunProgram() {
  RunState& rs = RS();
  ReadTapeSoftwareNames();
  SetColor(1, 3);
  ClearScreen();
  ReadConfiguration();
  ShowTitleBar();
  ParseCommandLine();
  rs.MousePresent = Mouse::Reset();
  ShowDriveMapProblems(rs.MousePresent);
  ReadHistory();
  ShowDisks();
  ShowBackupWindow(rs);
  ShowTapeWindow(rs);
  if (RunMainMenu(rs) == MenuEnd::Cancel) ExitProgram(kCancelExitCode);
  DeleteOldSkipList(rs.SkipListName);
  rs.Outcome = kCompleted;
  if (rs.BackupEnabled) RunTapeSoftware();
  if (RecordsHistory(rs.Outcome)) WriteHistory();
  ShowExitReminder();
  SetColor(3, 0);
  ClearScreen();
  return ExitCodeOf(rs.Outcome, rs.rotation.currentSet);
}

}  // namespace zob
