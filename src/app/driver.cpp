#include "app/driver.h"

#include <string>

#include "app/config_file.h"
#include "app/drive_map_notice.h"
#include "app/results.h"
#include "app/run_steps.h"
#include "base/program_exit.h"
#include "console/console.h"
#include "console/mouse.h"
#include "console/terminal.h"
#include "model/outcome.h"
#include "screens/main_loop.h"
#include "screens/status_windows.h"
#include "screens/tape_window.h"
#include "ui/exit_reminder.h"
#include "ui/inform.h"

namespace zob {
namespace {

class KeyboardRun : public RunFace {
 public:
  KeyboardRun(Console& con, const std::string& ownExecutable) : ownExecutable_(ownExecutable), con_(con) {}

  void Opening() override {
    con_.SetColor(1, 3);
    con_.ClearScreen();
  }
  void Configured() override { ShowTitleBar(con_); }
  bool MouseAnswers() override { return con_.ResetMouse(); }
  void CommandLineRead(const RunState& rs) override {
    ShowDriveMapProblems(con_, rs.Drives, rs.MousePresent);
  }
  void HistoryRead() override {}

  void ShowDisks(const RunState& rs, const DrivePlan* plan) override {
    if (plan) {
      ShowDiskStatistics(con_, rs, *plan);
    } else {
      ShowSmallDiskWindow(con_, rs);
    }
  }

  // The main screen and its menu, until Go.
  void Choose(RunState& rs, FolderFigures& figures) override {
    ShowBackupWindow(con_, rs, figures.Pending());
    ShowTapeWindow(con_, rs);
    MenuParts parts{figures, [this](RunState& r) { return WriteConfiguration(r, ownExecutable_); }};
    switch (RunMainMenu(con_, rs, parts)) {
      case MenuEnd::Go: return;
      case MenuEnd::Cancel: ExitProgram(ExitCode::kNothingRun);
      case MenuEnd::SaveReported: ExitProgram(ExitCode::kNoSetWritten, FinalScreen::Kept);
    }
  }

  TapeRunOptions TapeOptions() override { return {}; }
  void BeforeTapeSoftware() override { mainScreen_ = con_.ScrSave(); }
  void NoTape() override {}

  bool MayVerify(const RunState& rs) override {
    if (rs.rotation.highestSet <= 1) return true;
    con_.Beep();
    return Inform(con_, {.row = 8,
                         .col = 15,
                         .width = 50,
                         .kind = BoxKind::Warning,
                         .mouse = rs.MousePresent,
                         .sound = WindowSound::Chirp,
                         .title = "Insert Tape #1",
                         .message = "Please re-insert the first tape cartridge in the drive so that "
                                    "it may be verified."}) == BoxAnswer::Accept;
  }

  void TapeSoftwareDone(const RunState& rs, const RunOutcome& outcome, const Elapsed& elapsed) override {
    con_.ScrRest(mainScreen_);
    ShowTapesUsed(con_, rs);
    ShowResults(con_, rs, outcome, elapsed);
    con_.SetColor(7, 0);
  }

  void Results(const RunState&, bool) override {}
  void BeforeRecord(RunState&, bool) override {}
  void Recorded() override {}

  void Closing() override {
    ShowExitReminder(con_);
    con_.SetColor(3, 0);
    con_.ClearScreen();
  }

 private:
  const std::string& ownExecutable_;
  ScreenBuffer mainScreen_;
  Console& con_;
};

}  // namespace

ExitCode RunProgram(Console& con, SshConnections& ssh, RunState& rs, const std::string& ownExecutable) {
  KeyboardRun face(con, ownExecutable);
  return RunSteps(con, ssh, rs, face);
}

}  // namespace zob
