/*
 * Drives the main menu with scripted keys and clicks, then checks what became of the tape
 * rotation, the screen, the bell and the way the loop ended. A test first queues its whole input
 * on the recording backend and only then runs the loop, so the script has to contain something
 * that ends it. The screens kept in the backend show moments in the middle of a run, while reading
 * text without naming a screen gives the state after it. Sets are counted from 0 in the rotation
 * but from 1 in the remarks, so currentSet 2 is set 3. The last test skips the loop and calls the
 * action handler directly.
 */
#include "screens/main_loop.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/clock.h"
#include "console/console.h"
#include "support/scripted_backend.h"
#include "model/history.h"
#include "model/rotation.h"
#include "model/run_state.h"
#include "support/recording_backend.h"
#include "screens/status_windows.h"
#include "screens/tape_window.h"
#include "base/ssh_connections.h"

namespace zob {
namespace {

Console& con = TestConsole();
SshConnections ssh;  // made only when a test reaches another machine

using testing::RecordingBackend;
using testing::Text;

// The highlighted action in a screen: the one drawn on black.
int Highlighted(const Screen& s) {
  // Columns of the first letter of each action in the bar. The result is an index into this list:
  // 0 Go, 1 Verify, 2 Tape, 3 Set up, 4 Cancel.
  const int starts[] = {3, 8, 17, 24, 33};
  int found = -1;
  // The high bits of an attribute are the background, and 0 is black. No highlight gives -1 and
  // more than one gives 99, so neither can pass for a valid index.
  for (int j = 0; j < 5; ++j)
    if ((s.at(2, starts[j]).attr >> 4) == 0) found = found == -1 ? j : 99;
  return found;
}

const Key kUp = Key::Extended(Scan::Up), kDown = Key::Extended(Scan::Down), kLeft = Key::Extended(Scan::Left),
          kRight = Key::Extended(Scan::Right);

// Four tape sets, set 2 made last (so set 3 is offered), set 3 verified
// last, so set 2 is the next to verify.
class MainLoop : public ::testing::Test {
 protected:
  // Some tests call this again for each case of a table. The new backend drops keys the last case
  // left unread, such as the g after a Cancel, and the new RunState undoes its set changes. The
  // saved list is not cleared here.
  void SetUp() override {
    b = testing::InstallRecordingBackend();
    rs = RunState{};
    rs.WindowTop = 5;
    rs.TapeTypeIndex = 19;
    rs.MousePresent = con.ResetMouse();
    con.SetColor(1, 3);
    con.ClearScreen();
    ShowSets({"03-01-2026X", "03-02-2026X", "02-27-2026V"});
  }
  // The rotation of four sets with these records, drawn in the tape window.
  void ShowSets(std::vector<std::string> records) {
    // Pads the short lists given by the tests to the fixed length of the history, so the copy
    // below fills every record.
    records.resize(kHistoryRecords, kNeverUsed);
    HistoryRecords history;
    std::copy(records.begin(), records.end(), history.begin());
    rs.History = history;
    // ModifiedOnly is read here, so a test that wants it must set the flag and then call ShowSets
    // again.
    rs.rotation = RotationOf({history, 3, 6, rs.ModifiedOnly});
    ShowTapeWindow(con, rs);
    b->presented.clear();  // only what the loop shows
  }
  // The console is shared by all tests in the file, so a time source left in its clock would carry
  // over into the next one.
  void TearDown() override { con.clock().SetMonotonicSource({}); }

  RunState rs;
  FolderFigures figures{con, ssh};
  // The set-up's save: what it was given, and what it came to.
  std::vector<RunState> saved;
  // Read when the save is called, not when parts is built, so a test may set it at any time before
  // the loop runs.
  ConfigSave saveResult;  // saved
  MenuParts parts{figures, [this](RunState& r) {
                    saved.push_back(r);
                    return saveResult;
                  }};
  // Runs the loop: 99 (the program's exit code) when it ended with Cancel,
  // -1 with Go.
  int Run() { return RunMainMenu(con, rs, parts) == MenuEnd::Cancel ? 99 : -1; }
  // Looks at the screen as it is now and gives 0 when no row has the marker. With WindowTop 5 the
  // four sets stand on rows 7 to 10, so row = currentSet + 7; the /M tape is on row 12.
  int MarkerRow() {
    for (int row = 7; row <= 12; ++row)
      if (Text(row, 44, 2) == "\xCD\x10") return row;
    return 0;
  }
  std::shared_ptr<RecordingBackend> b;
};

TEST_F(MainLoop, ActionBarAndPointerStartOnGo) {
  b->Idle(1).Type("g");
  EXPECT_EQ(Run(), -1);
  ASSERT_FALSE(b->presented.empty());
  const Screen& s = b->presented.front();
  EXPECT_EQ(Text(s, 2, 1, 40), "  Go   Verify   Tape   Set up   Cancel  ");
  EXPECT_EQ(Highlighted(s), 0);
  // The highlight takes in the blank on either side of the word, columns 2 to 5 for Go. Outside it
  // the background is blue: 23 is 0x17, light grey on blue, and 30 is 0x1E, a yellow hot key on
  // blue.
  EXPECT_EQ(s.at(2, 2).attr, 7);   // highlight: light grey on black
  EXPECT_EQ(s.at(2, 3).attr, 14);  // the hot key in yellow
  EXPECT_EQ(s.at(2, 5).attr, 7);
  EXPECT_EQ(s.at(2, 6).attr, 23);
  EXPECT_EQ(s.at(2, 8).attr, 30);
  EXPECT_EQ(s.at(2, 9).attr, 23);
  EXPECT_EQ(s.at(2, 80).attr, 23);
  // The pointer starts on the G of Go.
  EXPECT_EQ(Mouse(con, true).State().at, (CellPos{2, 3}));
  EXPECT_EQ(b->bells, 0);
}

TEST_F(MainLoop, HotKeysInBothCases) {
  struct Case {
    const char* keys;  // typed before Go
    int currentSet;
    int verifySet;
    int exitCode;
  } cases[] = {
      {"g", 2, 1, -1},  {"G", 2, 1, -1}, {"t", 3, 1, -1}, {"T", 3, 1, -1},
      {"tt", 0, 1, -1},  // from the highest set to set 1
      {"v", 2, 2, -1},  {"V", 2, 2, -1}, {"c", 2, 1, 99}, {"C", 2, 1, 99},
  };
  // The extra g ends the cases that only change the rotation. For g and c the loop is over before
  // it is read.
  for (const Case& c : cases) {
    SetUp();
    b->Type(c.keys).Type("g");
    EXPECT_EQ(Run(), c.exitCode) << c.keys;
    EXPECT_EQ(rs.rotation.currentSet, c.currentSet) << c.keys;
    EXPECT_EQ(rs.rotation.verifySet, c.verifySet) << c.keys;
    EXPECT_EQ(b->bells, 0) << c.keys;
  }
}

TEST_F(MainLoop, SetUpHotKeysOpenTheDialog) {
  for (const char* key : {"s", "S"}) {
    SetUp();
    b->Type(key).Idle(1).Key(keys::Esc).Type("g");  // Esc in the tape software list
    EXPECT_EQ(Run(), -1) << key;
    EXPECT_TRUE(b->EverShowed("ZOB Set-up")) << key;
    EXPECT_EQ(Text(22, 45, 15), "Number of tapes");  // the back-up window redrawn
  }
}

// The set-up's answers become the run's; answered to the end, they are
// handed to the save, whose note the loop shows before it goes on.
TEST_F(MainLoop, ASetUpAnsweredToTheEndIsKeptAndSaved) {
  saveResult.result = ConfigSave::kNotSaved;
  saveResult.message = "Couldn't find zob in your path!  Set-up not saved.";
  saveResult.beep = true;
  b->Type("s")
      .Idle(1)
      .Key(keys::Enter)  // the (empty) tape software list
      .Key(kDown)
      .Key(keys::Enter)  // the tape type after the current 19
      .Type("5")
      .Key(keys::Enter)  // five sets
      .Key(keys::Enter)  // daily
      .Idle(1)
      .Key(keys::Enter)  // the save's report
      .Type("g");
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(rs.TapeTypeIndex, 20);
  // The highest set is an index, so five sets give 4.
  EXPECT_EQ(rs.rotation.highestSet, 4);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].TapeTypeIndex, 20);
  EXPECT_EQ(saved[0].rotation.highestSet, 4);
  EXPECT_TRUE(b->EverShowed("Couldn't find zob in your path!"));
}

// A save whose report must stay on the screen ends the menu; the program
// (not the menu) then ends.
TEST_F(MainLoop, ASaveReportThatEndsTheProgramEndsTheMenu) {
  const struct {
    ConfigSave::Result result;
    const char* shown;
  } cases[] = {
      {ConfigSave::kNoBlockInExecutable, "Please re-load zob from your original floppy disk."},
      {ConfigSave::kLengthsDiffer, "New str  [longer]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    SetUp();
    saveResult.result = c.result;
    saveResult.newText = "longer";
    // The four Enters accept the software list, tape type, number of sets and frequency as
    // offered. Nothing answers the report and no g follows, so the loop must end by itself.
    b->Type("s").Idle(1).Key(keys::Enter).Key(keys::Enter).Key(keys::Enter).Key(keys::Enter).Idle(1);
    EXPECT_EQ(RunMainMenu(con, rs, parts), MenuEnd::SaveReported);
    EXPECT_EQ(saved.size(), 1u);
    bool onScreen = false;
    // Searches the screen left after the loop returned, not the recorded ones, because the report
    // has to be still there.
    for (int row = 1; row <= kRows; ++row) onScreen |= Text(row, 1, kCols).find(c.shown) != std::string::npos;
    EXPECT_TRUE(onScreen);
    // SetUp does not empty this list, and the next case again expects exactly one save.
    saved.clear();
  }
}

TEST_F(MainLoop, EnterActsOnTheHighlightAndLeftRightWrap) {
  // Right twice: Tape; Enter moves the set; Left wraps from Go to Cancel.
  b->Key(kRight)
      .Key(kRight)
      .Idle(1)
      .Key(keys::Enter)
      .Key(kLeft)
      .Key(kLeft)
      .Idle(1)
      .Key(kLeft)
      .Idle(1)
      .Key(keys::Enter);
  EXPECT_EQ(Run(), 99);
  EXPECT_EQ(rs.rotation.currentSet, 3);
  // One screen is kept for each Idle. Keys queued back to back leave none, so an Idle goes
  // wherever a test wants to look.
  ASSERT_EQ(b->presented.size(), 3u);
  EXPECT_EQ(Highlighted(b->presented[0]), 2);
  EXPECT_EQ(Highlighted(b->presented[1]), 0);
  EXPECT_EQ(Highlighted(b->presented[2]), 4);
  EXPECT_EQ(b->bells, 0);
}

TEST_F(MainLoop, RightWrapsFromCancelToGo) {
  // Five steps over five actions: 0, 1, 2, 3, 4 and back to 0, where Enter means Go.
  b->Key(kRight).Key(kRight).Key(kRight).Key(kRight).Key(kRight).Idle(1).Key(keys::Enter);
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(Highlighted(b->presented.back()), 0);
  EXPECT_EQ(rs.rotation.currentSet, 2);  // nothing acted
}

TEST_F(MainLoop, UpAndDownMoveTheSetAndLeaveTheHighlightOnTape) {
  b->Key(kDown).Idle(1).Key(kDown).Idle(1).Key(kUp).Idle(1).Key(kUp).Idle(1).Key(kUp).Idle(1).Type("g");
  EXPECT_EQ(Run(), -1);
  ASSERT_EQ(b->presented.size(), 5u);
  // sets 3 -> 4 -> 1 -> 4 -> 3 -> 2
  const int rows[] = {10, 7, 10, 9, 8};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(Highlighted(b->presented[i]), 2) << i;
    EXPECT_EQ(Text(b->presented[i], rows[i], 44, 2), "\xCD\x10") << i;
  }
  EXPECT_EQ(rs.rotation.currentSet, 1);
  EXPECT_EQ(MarkerRow(), 8);
  EXPECT_EQ(b->bells, 0);
}

TEST_F(MainLoop, TapeChoosesOnlyTheSetDueInRotationForVerifying) {
  rs.rotation.verifySet = 2;  // the user had switched verification on for set 3
  // Leaving set 3 must drop the verification asked for it: verifySet goes from 2 back to the set
  // due, 1, which is drawn on row 8.
  b->Type("t").Type("g");
  Run();
  EXPECT_EQ(rs.rotation.currentSet, 3);
  EXPECT_EQ(rs.rotation.verifySet, rs.rotation.nextVerifySet);
  EXPECT_EQ(Text(8, 63, 14), "Next to verify");
}

TEST_F(MainLoop, VerifyTwiceRestoresTheState) {
  b->Type("v").Idle(1).Type("v").Type("g");
  Run();
  EXPECT_EQ(rs.rotation.currentSet, 2);
  EXPECT_EQ(rs.rotation.verifySet, 1);
  EXPECT_EQ(rs.rotation.nextVerifySet, 1);
  EXPECT_EQ(Text(b->presented.at(0), 9, 63, 14), "Will verify   ");
  EXPECT_EQ(Text(9, 63, 14), "Last verified ");
  EXPECT_EQ(Text(8, 63, 14), "Next to verify");
}

TEST_F(MainLoop, VerifyOnTheHighestSetDueMovesNextToVerifyToSetOne) {
  ShowSets({"03-01-2026V", "03-02-2026X", "03-03-2026X"});  // set 1 verified last: set 4 is due
  ASSERT_EQ(rs.rotation.currentSet, 3);
  ASSERT_EQ(rs.rotation.nextVerifySet, 3);
  // The first v switches off the verification of set 4, so the next one due wraps from index 3 to
  // 0 and row 7 gets the remark. The second v puts both back to 3.
  b->Type("v").Idle(1).Type("v").Type("g");
  Run();
  EXPECT_EQ(Text(b->presented.at(0), 7, 63, 14), "Next to verify");
  EXPECT_EQ(Text(b->presented.at(0), 10, 63, 14), std::string(14, ' '));
  EXPECT_EQ(rs.rotation.verifySet, 3);
  EXPECT_EQ(rs.rotation.nextVerifySet, 3);
  EXPECT_EQ(Text(10, 63, 14), "Will verify   ");
}

TEST_F(MainLoop, ClicksOnEachActionAndBetweenThem) {
  struct Case {
    int row, col;
    int currentSet, verifySet, exitCode, bells;
  } cases[] = {
      {2, 3, 2, 1, -1, 0},  {2, 4, 2, 1, -1, 0},                         // Go
      {2, 8, 2, 2, -1, 0},  {2, 13, 2, 2, -1, 0},                        // Verify
      {2, 17, 3, 1, -1, 0}, {2, 20, 3, 1, -1, 0},                        // Tape
      {2, 33, 2, 1, 99, 0}, {2, 38, 2, 1, 99, 0},                        // Cancel
      {2, 2, 2, 1, -1, 1},  {2, 5, 2, 1, -1, 1},  {2, 14, 2, 1, -1, 1},  // between the texts
      {2, 39, 2, 1, -1, 1}, {3, 3, 2, 1, -1, 1},  {1, 17, 2, 1, -1, 1},  // past them, other rows
  };
  // The cases take the first and last letter of an action, then cells just outside. A miss rings
  // once, changes nothing and leaves the loop running until the g.
  for (const Case& c : cases) {
    SetUp();
    b->Idle(1).Click(c.row, c.col).Idle(1).Type("g");
    EXPECT_EQ(Run(), c.exitCode) << c.row << ":" << c.col;
    EXPECT_EQ(rs.rotation.currentSet, c.currentSet) << c.row << ":" << c.col;
    EXPECT_EQ(rs.rotation.verifySet, c.verifySet) << c.row << ":" << c.col;
    EXPECT_EQ(b->bells, c.bells) << c.row << ":" << c.col;
  }
}

TEST_F(MainLoop, ClickOnSetUpOpensTheDialog) {
  b->Idle(1).Click(2, 26).Idle(2).Key(keys::Esc).Type("g");
  EXPECT_EQ(Run(), -1);
  EXPECT_TRUE(b->EverShowed("ZOB Set-up"));
}

TEST_F(MainLoop, ClickOnGoAfterAKeyDoesNotRepeatTheKey) {
  b->Type("t").Idle(1).Click(2, 3);
  // The script has no g, so the click itself must end the loop. Acting on the t a second time
  // would have moved on from 3 to 0.
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(rs.rotation.currentSet, 3);
}

TEST_F(MainLoop, AHeldClickWaitsForTheReleaseAndCountsOnce) {
  b->Idle(1).Press(2, 18).Idle(3).Release(2, 18).Idle(2).Type("g");
  EXPECT_EQ(Run(), -1);
  // A second count during the idle waits would have wrapped the set to 0.
  EXPECT_EQ(rs.rotation.currentSet, 3);
}

TEST_F(MainLoop, RightButtonCountsAtOnceWithoutItsRelease) {
  b->Idle(1).Press(2, 18, 1).Idle(3).Type("g");
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(rs.rotation.currentSet, 3);
}

TEST_F(MainLoop, OtherKeysBeepButExtendedKeysAreIgnored) {
  constexpr Modifiers kAlt{.alt = true};
  b->Type("x").Type("1").Key(Key::Extended(Scan::F1)).Key(Key::Extended(Scan::PgDn));
  b->Key(Key::Extended(34, kAlt)).Key(Key::Char('!', kAlt)).Key(Key::Extended(Scan::CtrlAt));
  b->Type("g");
  EXPECT_EQ(Run(), -1);
  // Only x and 1 ring. The character typed with Alt is passed over silently like the extended
  // keys.
  EXPECT_EQ(b->bells, 2);
  EXPECT_EQ(rs.rotation.currentSet, 2);
}

TEST_F(MainLoop, EscEndsAtOnceWhereverTheHighlightIs) {
  b->Key(kRight).Key(kRight).Key(keys::Esc).Type("g");
  EXPECT_EQ(Run(), 99);
  EXPECT_EQ(rs.rotation.currentSet, 2);
}

TEST_F(MainLoop, WithModifiedOnlyTapeCannotSwapButVerifyWorks) {
  rs.ModifiedOnly = true;
  ShowSets({"03-01-2026X", "03-02-2026X", "02-27-2026V"});
  // 7 stands for the /M tape, outside the numbered sets, and neither t nor Down may move away from
  // it.
  ASSERT_EQ(rs.rotation.currentSet, 7);
  b->Type("t").Idle(1).Key(keys::Enter).Key(kDown).Idle(1).Key(keys::Enter).Type("v").Idle(1).Type("g");
  EXPECT_EQ(Run(), -1);
  EXPECT_TRUE(b->EverShowed("Can't Swap /M Tape"));
  EXPECT_EQ(rs.rotation.currentSet, 7);
  EXPECT_EQ(MarkerRow(), 12);
  EXPECT_EQ(rs.rotation.verifySet, 7);
  EXPECT_EQ(Text(12, 63, 14), "Will verify   ");
}

TEST_F(MainLoop, KeyboardAloneWithoutAMouse) {
  rs.MousePresent = false;
  b->mouse = false;
  // The t also moves the highlight to Tape. That is why one Left reaches Verify and the next one
  // Go; from the starting place Left would wrap to Cancel.
  b->Type("t").Key(kLeft).Key(keys::Enter).Key(kLeft).Key(keys::Enter);  // Tape, Verify, Go
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(rs.rotation.currentSet, 3);
  EXPECT_EQ(rs.rotation.verifySet, 3);
}

TEST(MenuAction, TapeActionsMoveTheSetEitherWay) {
  InstallScriptedBackend();
  RunState rs;
  FolderFigures figures{con, ssh};
  // The save function is empty, which is enough because no case here opens the set-up.
  MenuParts parts{figures, {}};
  rs.WindowTop = 5;
  rs.rotation.highestSet = 2;
  rs.rotation.currentSet = 0;
  rs.rotation.nextVerifySet = 2;
  rs.rotation.verifySet = 2;
  struct Case {
    MenuAction action;
    int currentSet;
  } cases[] = {
      {MenuAction::PreviousTape, 2}, {MenuAction::NextTape, 0}, {MenuAction::NextTape, 1},
      {MenuAction::PreviousTape, 0}, {MenuAction::Go, 0},
  };
  // The cases share one RunState, so each starts where the last one ended: 0 back to 2, on to 0,
  // on to 1, back to 0, and Go leaves it there.
  for (const Case& c : cases) {
    EXPECT_TRUE(DoMenuAction(con, rs, c.action, parts));
    EXPECT_EQ(rs.rotation.currentSet, c.currentSet) << static_cast<int>(c.action);
  }
}

}  // namespace
}  // namespace zob
