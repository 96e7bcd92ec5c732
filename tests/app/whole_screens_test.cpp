// The screens a user meets, whole and in colour, against their golden copies
// (tests/app/golden/): the main screen over three drives, the set-up over
// it, the results of a back-up over it, and the help of the command line.
// Each is drawn by the functions the run draws it with, in the run's order.
// After a change meant to show, scripts/update-golden writes them again;
// review the difference like code.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "app/command_line_step.h"
#include "app/results.h"
#include "base/drive_stats.h"
#include "base/program_exit.h"
#include "console/console.h"
#include "console/mouse.h"
#include "model/drive_plan.h"
#include "model/history.h"
#include "model/outcome.h"
#include "model/rotation.h"
#include "model/run_state.h"
#include "screens/folder_figures.h"
#include "screens/main_loop.h"
#include "screens/status_windows.h"
#include "screens/tape_window.h"
#include "support/golden.h"
#include "support/recording_backend.h"
#include "base/ssh_connections.h"

namespace zob {
namespace {

Console& con = TestConsole();
SshConnections ssh;  // made only when a test reaches another machine

constexpr int64_t kMb = 1048576;

// C and D ready with sizes of their own, E not ready, the rest not mapped.
DriveSpace Measured(std::string_view drive) {
  switch (drive.empty() ? 'C' : drive[0]) {
    case 'C': return {DriveStatus::kReady, 400 * kMb, 250 * kMb, 150 * kMb};
    case 'D': return {DriveStatus::kReady, 2500 * kMb, 2440 * kMb, 60 * kMb};
    case 'E': return {DriveStatus::kNotReady, 0, 0, 0};
    default: return {DriveStatus::kNoSuchDrive, 0, 0, 0};
  }
}

class WholeScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    b = testing::InstallRecordingBackend();
    rs.WindowTop = 5;
    rs.TapeSoftwareNames[1] = "Demo Tape";
    rs.TapeSoftwareNames[2] = "Other Tape";
    rs.TapeSoftwareIndex = 1;
    rs.TapeTypeIndex = 19;
    HistoryRecords history;
    history.fill(kNeverUsed);
    history[0] = "03-01-2026X";
    history[1] = "03-02-2026*";
    history[2] = "02-27-2026V";
    rs.History = history;
    rs.rotation = RotationOf({history, 3, 6, rs.ModifiedOnly});
    rs.MousePresent = con.ResetMouse();
  }
  // The main screen as the run draws it before its menu.
  void DrawMainScreen() {
    con.SetColor(1, 3);
    con.ClearScreen();
    ShowTitleBar(con);
    const DrivePlan plan = PlanDrives(rs.FirstDrive, rs.LastDrive, Measured);
    UseDrivePlan(rs, plan);
    ShowDiskStatistics(con, rs, plan);
    ShowBackupWindow(con, rs, false);
    ShowTapeWindow(con, rs);
  }
  MenuEnd RunMenu() {
    MenuParts parts{figures, [](RunState&) { return ConfigSave{}; }};
    return RunMainMenu(con, rs, parts);
  }
  std::shared_ptr<testing::RecordingBackend> b;
  RunState rs;
  FolderFigures figures{con, ssh};
};

TEST_F(WholeScreens, MainScreenAndSetUp) {
  DrawMainScreen();
  b->Look();
  b->Key(Key::Char('s'));
  b->Look();
  b->Key(keys::Esc).Key(keys::Esc);
  EXPECT_EQ(RunMenu(), MenuEnd::Cancel);
  ASSERT_EQ(b->shots.size(), 2u);
  testing::ExpectGoldenScreen(b->shots[0], "app", "main_screen");
  testing::ExpectGoldenScreen(b->shots[1], "app", "setup");
}

TEST_F(WholeScreens, ResultsOverTheMainScreen) {
  DrawMainScreen();
  rs.TotalBytes = 210 * kMb;
  b->Look();
  b->Key(keys::Enter);
  ShowResults(con, rs, DecideOutcome({kCompleted, rs.TotalBytes, true, false}), {0, 42, 7});
  ASSERT_EQ(b->shots.size(), 1u);
  testing::ExpectGoldenScreen(b->shots[0], "app", "results");
}

TEST_F(WholeScreens, CommandLineHelp) {
  con.SetColor(1, 3);
  con.ClearScreen();
  ShowTitleBar(con);
  rs.CommandTail = "/?";
  EXPECT_THROW(ParseCommandLine(con, rs), ProgramExit);
  testing::ExpectGoldenScreen(con.screen(), "app", "command_line_help");
}

}  // namespace
}  // namespace zob
