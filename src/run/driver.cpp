/*
 * Runs the interactive program from start to exit code: it loads configuration, command line and
 * history into the shared run state, draws the windows, lets the main menu work, then runs the
 * tape software and records the result. The steps pass their results on through RS(), so their
 * order matters.
 */
#include "run/driver.h"

#include <cstdio>

#include "console/clock.h"
#include "console/console.h"
#include "run/command_line.h"
#include "run/config_block.h"
#include "run/history.h"
#include "run/results.h"
#include "run/run_state.h"
#include "run/tape_run.h"
#include "screens/main_loop.h"
#include "screens/status_windows.h"
#include "ui/inform.h"
#include "util/drive_map.h"
#include "util/exit_reminder.h"

namespace zob {
namespace {

void DeleteOldSkipList() {
  RunState& rs = RS();
  // The outcome depends on whether a list of skipped files exists, so one left from an earlier run
  // must go before the tape software starts.
  if (rs.SkipListName.empty()) return;
  if (auto path = DrivePath('C', rs.SkipListName)) std::remove(path->c_str());
}

void RunTapeSoftware() {
  RunState& rs = RS();
  rs.StartTime = TimeOfDayText();
  rs.ScreenBuffer = ScrSave();
  ClearScreen();
  RunBackup();
  if (rs.CurrentSet == rs.VerifySet && (rs.Outcome == kCompleted || rs.Outcome == kNoFiles)) {
    bool verify = true;
    if (rs.HighestSet > 1) {
      Beep();
      verify = Inform({.row = 8, .col = 15, .width = 50, .kind = BoxKind::Warning,
                       .mouse = rs.MousePresent != 0, .sound = WindowSound::Chirp,
                       .title = "Insert Tape #1",
                       .message = "Please re-insert the first tape cartridge in the drive so that "
                                  "it may be verified."}) == BoxAnswer::Accept;
    }
    if (verify) {
      RunVerify();
    } else {
      // Stop skips the verification: the history must not claim one.
      rs.VerifySet = -1;
    }
  }
  rs.EndTime = TimeOfDayText();
  ElapsedTime(rs.StartTime, rs.EndTime, rs.ElapsedHours, rs.ElapsedMinutes, rs.ElapsedSeconds);
  // The saved screen comes back before the results are shown, so they appear over it and not over
  // the tape software's output.
  ScrRest(rs.ScreenBuffer);
  ShowResults(rs.ElapsedHours, rs.ElapsedMinutes, rs.ElapsedSeconds);
  SetColor(7, 0);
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
  rs.MousePresent = Mouse::Reset() ? -1 : 0;
  // Works from HighestSet, MaxHighestSet and ModifiedOnly, so the configuration and the command
  // line have to be read first.
  ReadHistory();
  ShowDiskWindow();
  ShowBackupWindow();
  ShowTapeWindow();
  RunMainMenu();
  DeleteOldSkipList();
  // With the back-up disabled this value stands: the history is still written and the exit code
  // still names the current set.
  rs.Outcome = kCompleted;
  if (rs.BackupEnabled) RunTapeSoftware();
  if (rs.Outcome == kCompleted || rs.Outcome == kFilesSkipped) WriteHistory();
  ShowExitReminder();
  SetColor(3, 0);
  ClearScreen();
  // Set index 0 exits with 1 and the Modified Files tape with 8; 0 is left for a run that did not
  // complete, including one that skipped files.
  return rs.Outcome == kCompleted ? rs.CurrentSet + 1 : 0;
}

}  // namespace zob
