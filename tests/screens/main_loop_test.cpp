#include "screens/main_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/program_exit.h"
#include "console/clock.h"
#include "console/console.h"
#include "console/scripted_backend.h"
#include "model/history.h"
#include "model/rotation.h"
#include "model/run_state.h"
#include "screens/screen_fixture.h"
#include "screens/status_windows.h"
#include "screens/tape_window.h"

namespace zob {
namespace {

using screens_test::EverShown;
using screens_test::RecordingBackend;
using screens_test::Text;

// The highlighted action in a screen: the one drawn on black.
int Highlighted(const Screen& s) {
  const int starts[] = {3, 8, 17, 24, 33};
  int found = -1;
  for (int j = 0; j < 5; ++j)
    if ((s.at(2, starts[j]).attr >> 4) == 0) found = found == -1 ? j : 99;
  return found;
}

const Key kUp = ExtKey(scan::Up), kDown = ExtKey(scan::Down), kLeft = ExtKey(scan::Left),
          kRight = ExtKey(scan::Right);

// Four tape sets, set 2 made last (so set 3 is offered), set 3 verified
// last, so set 2 is the next to verify.
class MainLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    b = screens_test::InstallRecordingBackend();
    ResetRunState();
    RunState& rs = RS();
    rs.WindowTop = 5;
    rs.TapeTypeIndex = 19;
    int ax = 0, bx = 0, cx = 0, dx = 0;
    MouseCall(ax, bx, cx, dx, 1);
    rs.MousePresent = ax;
    SetColor(1, 3);
    ClearScreen();
    ShowSets({"03-01-2026X", "03-02-2026X", "02-27-2026V"});
  }
  // The rotation of four sets with these records, drawn in the tape window.
  void ShowSets(std::vector<std::string> records) {
    records.resize(kHistoryRecords, kNeverUsed);
    HistoryRecords history;
    std::copy(records.begin(), records.end(), history.begin());
    RS().History = history;
    StoreRotation(RS(), RotationOf({history, 3, 6, RS().ModifiedOnly}));
    ShowTapeWindow();
    b->shown.clear();  // only what the loop shows
  }
  void TearDown() override { SetMonotonicSource({}); }
  // Runs the loop; the exit code when the program ended, else -1.
  int Run() {
    try {
      RunMainMenu();
    } catch (const ProgramExit& e) {
      return e.code;
    }
    return -1;
  }
  int MarkerRow() {
    for (int row = 7; row <= 12; ++row)
      if (Text(row, 44, 2) == "\xCD\x10") return row;
    return 0;
  }
  std::shared_ptr<RecordingBackend> b;
};

TEST_F(MainLoop, ActionBarAndPointerStartOnGo) {
  b->Idle(1).Key("g");
  EXPECT_EQ(Run(), -1);
  ASSERT_FALSE(b->shown.empty());
  const Screen& s = b->shown.front();
  EXPECT_EQ(Text(s, 2, 1, 40), "  Go   Verify   Tape   Set up   Cancel  ");
  EXPECT_EQ(Highlighted(s), 0);
  EXPECT_EQ(s.at(2, 2).attr, 7);   // highlight: light grey on black
  EXPECT_EQ(s.at(2, 3).attr, 14);  // the hot key in yellow
  EXPECT_EQ(s.at(2, 5).attr, 7);
  EXPECT_EQ(s.at(2, 6).attr, 23);
  EXPECT_EQ(s.at(2, 8).attr, 30);
  EXPECT_EQ(s.at(2, 9).attr, 23);
  EXPECT_EQ(s.at(2, 80).attr, 23);
  int ax = 3, bx = 0, cx = 0, dx = 0;
  MouseCall(ax, bx, cx, dx, -1);
  EXPECT_EQ(cx / 8 + 1, 3);
  EXPECT_EQ(dx / 8 + 1, 2);
  EXPECT_EQ(b->bells, 0);
}

TEST_F(MainLoop, HotKeysInBothCases) {
  struct Case {
    const char* keys;  // typed before Go
    int currentSet;
    int verifySet;
    int exitCode;
  } cases[] = {
      {"g", 2, 1, -1},   {"G", 2, 1, -1},
      {"t", 3, 1, -1},   {"T", 3, 1, -1},   {"tt", 0, 1, -1},  // from the highest set to set 1
      {"v", 2, 2, -1},   {"V", 2, 2, -1},
      {"c", 2, 1, 99},   {"C", 2, 1, 99},
  };
  for (const Case& c : cases) {
    SetUp();
    b->Type(c.keys).Key("g");
    EXPECT_EQ(Run(), c.exitCode) << c.keys;
    EXPECT_EQ(RS().CurrentSet, c.currentSet) << c.keys;
    EXPECT_EQ(RS().VerifySet, c.verifySet) << c.keys;
    EXPECT_EQ(b->bells, 0) << c.keys;
  }
}

TEST_F(MainLoop, SetUpHotKeysOpenTheDialog) {
  for (const char* key : {"s", "S"}) {
    SetUp();
    b->Key(key).Idle(1).Key("\x1b").Key("g");  // Esc in the tape software list
    EXPECT_EQ(Run(), -1) << key;
    EXPECT_TRUE(EverShown(*b, "ZOB Set-up")) << key;
    EXPECT_EQ(Text(22, 45, 15), "Number of tapes");  // the back-up window redrawn
  }
}

TEST_F(MainLoop, EnterActsOnTheHighlightAndLeftRightWrap) {
  // Right twice: Tape; Enter moves the set; Left wraps from Go to Cancel.
  b->Key(kRight).Key(kRight).Idle(1).Key("\r").Key(kLeft).Key(kLeft).Idle(1).Key(kLeft).Idle(1)
      .Key("\r");
  EXPECT_EQ(Run(), 99);
  EXPECT_EQ(RS().CurrentSet, 3);
  ASSERT_EQ(b->shown.size(), 3u);
  EXPECT_EQ(Highlighted(b->shown[0]), 2);
  EXPECT_EQ(Highlighted(b->shown[1]), 0);
  EXPECT_EQ(Highlighted(b->shown[2]), 4);
  EXPECT_EQ(b->bells, 0);
}

TEST_F(MainLoop, RightWrapsFromCancelToGo) {
  b->Key(kRight).Key(kRight).Key(kRight).Key(kRight).Key(kRight).Idle(1).Key("\r");
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(Highlighted(b->shown.back()), 0);
  EXPECT_EQ(RS().CurrentSet, 2);  // nothing acted
}

TEST_F(MainLoop, UpAndDownMoveTheSetAndLeaveTheHighlightOnTape) {
  b->Key(kDown).Idle(1).Key(kDown).Idle(1).Key(kUp).Idle(1).Key(kUp).Idle(1).Key(kUp).Idle(1)
      .Key("g");
  EXPECT_EQ(Run(), -1);
  ASSERT_EQ(b->shown.size(), 5u);
  // sets 3 -> 4 -> 1 -> 4 -> 3 -> 2
  const int rows[] = {10, 7, 10, 9, 8};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(Highlighted(b->shown[i]), 2) << i;
    EXPECT_EQ(Text(b->shown[i], rows[i], 44, 2), "\xCD\x10") << i;
  }
  EXPECT_EQ(RS().CurrentSet, 1);
  EXPECT_EQ(MarkerRow(), 8);
  EXPECT_EQ(b->bells, 0);
}

TEST_F(MainLoop, TapeChoosesOnlyTheSetDueInRotationForVerifying) {
  RS().VerifySet = 2;  // the user had switched verification on for set 3
  b->Key("t").Key("g");
  Run();
  EXPECT_EQ(RS().CurrentSet, 3);
  EXPECT_EQ(RS().VerifySet, RS().NextVerifySet);
  EXPECT_EQ(Text(8, 63, 14), "Next to verify");
}

TEST_F(MainLoop, VerifyTwiceRestoresTheState) {
  b->Key("v").Idle(1).Key("v").Key("g");
  Run();
  EXPECT_EQ(RS().CurrentSet, 2);
  EXPECT_EQ(RS().VerifySet, 1);
  EXPECT_EQ(RS().NextVerifySet, 1);
  EXPECT_EQ(Text(b->shown.at(0), 9, 63, 14), "Will verify   ");
  EXPECT_EQ(Text(9, 63, 14), "Last verified ");
  EXPECT_EQ(Text(8, 63, 14), "Next to verify");
}

TEST_F(MainLoop, VerifyOnTheHighestSetDueMovesNextToVerifyToSetOne) {
  RunState& rs = RS();
  ShowSets({"03-01-2026V", "03-02-2026X", "03-03-2026X"});  // set 1 verified last: set 4 is due
  ASSERT_EQ(rs.CurrentSet, 3);
  ASSERT_EQ(rs.NextVerifySet, 3);
  b->Key("v").Idle(1).Key("v").Key("g");
  Run();
  EXPECT_EQ(Text(b->shown.at(0), 7, 63, 14), "Next to verify");
  EXPECT_EQ(Text(b->shown.at(0), 10, 63, 14), std::string(14, ' '));
  EXPECT_EQ(rs.VerifySet, 3);
  EXPECT_EQ(rs.NextVerifySet, 3);
  EXPECT_EQ(Text(10, 63, 14), "Will verify   ");
}

TEST_F(MainLoop, ClicksOnEachActionAndBetweenThem) {
  struct Case {
    int row, col;
    int currentSet, verifySet, exitCode, bells;
  } cases[] = {
      {2, 3, 2, 1, -1, 0},  {2, 4, 2, 1, -1, 0},               // Go
      {2, 8, 2, 2, -1, 0},  {2, 13, 2, 2, -1, 0},              // Verify
      {2, 17, 3, 1, -1, 0}, {2, 20, 3, 1, -1, 0},              // Tape
      {2, 33, 2, 1, 99, 0}, {2, 38, 2, 1, 99, 0},              // Cancel
      {2, 2, 2, 1, -1, 1},  {2, 5, 2, 1, -1, 1},  {2, 14, 2, 1, -1, 1},  // between the texts
      {2, 39, 2, 1, -1, 1}, {3, 3, 2, 1, -1, 1},  {1, 17, 2, 1, -1, 1},  // past them, other rows
  };
  for (const Case& c : cases) {
    SetUp();
    b->Idle(1).Click(c.row, c.col).Idle(1).Key("g");
    EXPECT_EQ(Run(), c.exitCode) << c.row << ":" << c.col;
    EXPECT_EQ(RS().CurrentSet, c.currentSet) << c.row << ":" << c.col;
    EXPECT_EQ(RS().VerifySet, c.verifySet) << c.row << ":" << c.col;
    EXPECT_EQ(b->bells, c.bells) << c.row << ":" << c.col;
  }
}

TEST_F(MainLoop, ClickOnSetUpOpensTheDialog) {
  b->Idle(1).Click(2, 26).Idle(2).Key("\x1b").Key("g");
  EXPECT_EQ(Run(), -1);
  EXPECT_TRUE(EverShown(*b, "ZOB Set-up"));
}

TEST_F(MainLoop, ClickOnGoAfterAKeyDoesNotRepeatTheKey) {
  b->Key("t").Idle(1).Click(2, 3);
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(RS().CurrentSet, 3);
}

TEST_F(MainLoop, AHeldClickWaitsForTheReleaseAndCountsOnce) {
  b->Idle(1).Press(2, 18).Idle(3).Release(2, 18).Idle(2).Key("g");
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(RS().CurrentSet, 3);
}

TEST_F(MainLoop, RightButtonCountsAtOnceWithoutItsRelease) {
  b->Idle(1).Press(2, 18, 1).Idle(3).Key("g");
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(RS().CurrentSet, 3);
}

TEST_F(MainLoop, OtherKeysBeepButExtendedKeysAreIgnored) {
  b->Key("x").Key("1").Key(ExtKey(scan::F1)).Key(ExtKey(scan::PgDn)).Key("g");
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(b->bells, 2);
  EXPECT_EQ(RS().CurrentSet, 2);
}

TEST_F(MainLoop, EscEndsAtOnceWhereverTheHighlightIs) {
  b->Key(kRight).Key(kRight).Key("\x1b").Key("g");
  EXPECT_EQ(Run(), 99);
  EXPECT_EQ(RS().CurrentSet, 2);
}

TEST_F(MainLoop, WithModifiedOnlyTapeCannotSwapButVerifyWorks) {
  RS().ModifiedOnly = true;
  ShowSets({"03-01-2026X", "03-02-2026X", "02-27-2026V"});
  ASSERT_EQ(RS().CurrentSet, 7);
  b->Key("t").Idle(1).Key("\r").Key(kDown).Idle(1).Key("\r").Key("v").Idle(1).Key("g");
  EXPECT_EQ(Run(), -1);
  EXPECT_TRUE(EverShown(*b, "Can't Swap /M Tape"));
  EXPECT_EQ(RS().CurrentSet, 7);
  EXPECT_EQ(MarkerRow(), 12);
  EXPECT_EQ(RS().VerifySet, 7);
  EXPECT_EQ(Text(12, 63, 14), "Will verify   ");
}

TEST_F(MainLoop, KeyboardAloneWithoutAMouse) {
  RS().MousePresent = 0;
  b->mouse = false;
  b->Key("t").Key(kLeft).Key("\r").Key(kLeft).Key("\r");  // Tape, Verify, Go
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(RS().CurrentSet, 3);
  EXPECT_EQ(RS().VerifySet, 3);
}

TEST(MenuAction, DispatcherCodes) {
  InstallScriptedBackend();
  ResetRunState();
  RunState& rs = RS();
  rs.WindowTop = 5;
  rs.TapeWindowLeft = 43;
  rs.HighestSet = 2;
  rs.CurrentSet = 0;
  rs.NextVerifySet = 2;
  rs.VerifySet = 2;
  int selection = 2;
  struct Case {
    int action;
    int rewritten;
    int currentSet;
  } cases[] = {
      {-72, -2, 2}, {-80, 2, 0}, {2, 2, 1}, {-2, -2, 0},  // Up, Down, Tape either way
      {0, 0, 0},    {-77, -77, 0}, {-75, -75, 0}, {-59, -59, 0}, {7, 7, 0},
  };
  for (const Case& c : cases) {
    int action = c.action;
    DoMenuAction(action, selection);
    EXPECT_EQ(action, c.rewritten) << c.action;
    EXPECT_EQ(rs.CurrentSet, c.currentSet) << c.action;
  }
  int cancel = 4;
  EXPECT_THROW(DoMenuAction(cancel, selection), ProgramExit);
  try {
    DoMenuAction(cancel, selection);
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 99);
  }
}

}  // namespace
}  // namespace zob
