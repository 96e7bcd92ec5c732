/*
 * Draws the window of tape sets from a hand-made rotation state and reads the console back cell by
 * cell. The first fixture checks the whole window: frame, dates, check marks, marker and comments.
 * The second calls only the routine that draws the comments, so what was on the screen before
 * stays unless that routine covers it. Sets are numbered from zero in the state and from one on
 * the screen, and index 7 stands for the M tape in both fixtures.
 */
#include "screens/tape_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "console/console.h"
#include "support/scripted_backend.h"
#include "model/run_fixture.h"
#include "model/run_state.h"
#include "screens/status_windows.h"

namespace zob {
namespace {

Console& con = TestConsole();

// Returns the raw code page 437 bytes, so expected texts spell line and arrow characters as
// escapes such as \xC4.
std::string Text(int row, int col, int len) {
  std::string s;
  for (int c = col; c < col + len; ++c) s += static_cast<char>(con.ReadCell(row, c, false));
  return s;
}
// An attribute is the foreground plus 16 times the background: 14 + 32 is yellow on green.
int Attr(int row, int col) { return con.ReadCell(row, col, true); }

class TapeWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = InstallScriptedBackend();
    rs.WindowTop = 5;
    con.SetColor(1, 3);
    con.ClearScreen();
    rs.rotation.highestSet = 3;
    // One entry per tape, with M at index 7: ten characters of date and a closing mark that the
    // window must not show in its date column.
    rs.History = {"03-01-2026X", "03-02-2026*", "02-27-2026V", kNeverUsed,
                  kNeverUsed,    kNeverUsed,    kNeverUsed,    "02-20-2026B"};
    rs.rotation.verified = {false, false, true, false, false, false, false, true};
    rs.rotation.lastBackupSet = 1;
    rs.rotation.lastVerifiedSet = 2;
    rs.rotation.verifySet = 1;
    rs.rotation.currentSet = 2;
    rs.rotation.nextVerifySet = 1;
  }
  std::shared_ptr<ScriptedBackend> backend;
  RunState rs;
};

TEST_F(TapeWindow, SetsDatesChecksAndMarker) {
  ShowTapeWindow(con, rs);
  EXPECT_EQ(con.ReadCell(4, 42, false), 0xDA);
  // With the window top at 5 and highest set 3, the bottom is row 5 + 3 + 5 = 13.
  EXPECT_EQ(con.ReadCell(13, 77, false), 0xD9);  // bottom at H + T + 5
  EXPECT_EQ(Attr(4, 42), 33);
  EXPECT_EQ(Text(5, 44, 27), "Set #  Date Made   Comments");
  EXPECT_EQ(Attr(5, 44), 14 + 32);
  EXPECT_EQ(Text(6, 44, 32),
            std::string(5, '\xC4') + "  " + std::string(10, '\xC4') + "  " + std::string(13, '\xC4'));
  EXPECT_EQ(Text(11, 43, 34), std::string(34, '\xC4'));
  EXPECT_EQ(Attr(11, 43), 1 + 32);
  const char* dates[] = {"03-01-2026", "03-02-2026", "02-27-2026", "Never     "};
  for (int i = 0; i <= 3; ++i) {
    // Set i stands two rows below the window top plus i, so sets 1 to 4 take rows 7 to 10, the
    // rule row 11 and M row 12.
    const int row = 7 + i;
    EXPECT_EQ(Text(row, 47, 1), std::to_string(i + 1));
    EXPECT_EQ(Attr(row, 47), 32);
    EXPECT_EQ(con.ReadCell(row, 49, false), i == 2 ? 0xFB : ' ') << i;
    EXPECT_EQ(Text(row, 51, 10), dates[i]);
    EXPECT_EQ(Attr(row, 51), i == 1 ? 43 : 32) << i;  // the last back-up in light cyan
  }
  EXPECT_EQ(Text(12, 47, 1), "M");
  EXPECT_EQ(con.ReadCell(12, 49, false), 0xFB);
  EXPECT_EQ(Text(12, 51, 10), "02-20-2026");
  EXPECT_EQ(Attr(12, 51), 32);
  // the marker on set 3
  EXPECT_EQ(Text(9, 44, 2), "\xCD\x10");
  EXPECT_EQ(Attr(9, 44), 15 + 32);
  for (int row : {7, 8, 10, 12}) EXPECT_NE(con.ReadCell(row, 45, false), 0x10) << row;
}

TEST_F(TapeWindow, CommentsAndTheirPriority) {
  ShowTapeWindow(con, rs);
  // set 2: last back-up, covered by "Next to verify"; set 3: last verified
  EXPECT_EQ(Text(8, 63, 14), "Next to verify");
  EXPECT_EQ(Attr(8, 63), 1 + 32);
  EXPECT_EQ(Text(9, 63, 14), "Last verified ");
  EXPECT_EQ(Attr(9, 63), 32);
  EXPECT_EQ(Text(7, 63, 14), std::string(14, ' '));
  // Now equal to the current set, which turns "Last verified" on that row into "Will verify".
  rs.rotation.verifySet = 2;  // the current set is verified
  ShowTapeWindow(con, rs);
  EXPECT_EQ(Text(9, 63, 14), "Will verify   ");
  EXPECT_EQ(Attr(9, 63), 15 + 32);
}

TEST_F(TapeWindow, ModifiedFilesMarkerOnTheMRow) {
  rs.ModifiedOnly = true;
  rs.rotation.lastBackupSet = 7;
  rs.rotation.currentSet = 7;
  ShowTapeWindow(con, rs);
  EXPECT_EQ(Text(12, 44, 2), "\xCD\x10");
  EXPECT_EQ(Attr(12, 51), 43);  // the M tape made last
  for (int row = 7; row <= 10; ++row) {
    EXPECT_EQ(Text(row, 44, 2), "  ") << row;
    EXPECT_EQ(Attr(row, 51), 32) << row;
  }
}

TEST_F(TapeWindow, MarkerOnSetOneAfterTheHighestSet) {
  rs.rotation.lastBackupSet = 3;
  // -1 matches no row, so no set counts as verified last.
  rs.rotation.lastVerifiedSet = -1;
  rs.rotation.currentSet = 0;
  rs.rotation.nextVerifySet = 3;
  ShowTapeWindow(con, rs);
  EXPECT_EQ(Text(7, 44, 2), "\xCD\x10");
  EXPECT_EQ(Attr(10, 51), 43);
}

TEST_F(TapeWindow, SevenSetsStayAboveTheBackupWindow) {
  // Seven sets are the tallest case here: set 7 on row 5 + 2 + 6 = 13, the rule on 14, M on 15 and
  // the bottom on 16. Row 17 stays between it and the back-up window's frame on row 18.
  rs.rotation.highestSet = 6;
  ShowTapeWindow(con, rs);
  ShowBackupWindow(con, rs, false);
  EXPECT_EQ(Text(13, 47, 1), "7");
  EXPECT_EQ(Text(14, 43, 34), std::string(34, '\xC4'));
  EXPECT_EQ(Text(15, 47, 1), "M");
  EXPECT_EQ(con.ReadCell(16, 42, false), 0xC0);
  EXPECT_EQ(con.ReadCell(18, 44, false), 0xDA);
}

class RotationComments : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = InstallScriptedBackend();
    rs.WindowTop = 5;
  }
  // Takes zero-based sets and draws at once. Highest set 2 puts the sets on rows 7 to 9 and M on
  // row 11. The screen is not cleared between calls, so a second call also shows whether old
  // comments are wiped.
  void Set(int lastBackup, int lastVerified, int nextVerify, int current, int verify) {
    rs.rotation.highestSet = 2;
    rs.rotation.lastBackupSet = lastBackup;
    rs.rotation.lastVerifiedSet = lastVerified;
    rs.rotation.nextVerifySet = nextVerify;
    rs.rotation.currentSet = current;
    rs.rotation.verifySet = verify;
    ShowRotationComments(con, rs);
  }
  std::string Comment(int row) { return Text(row, 63, 14); }
  std::shared_ptr<ScriptedBackend> backend;
  RunState rs;
};

TEST_F(RotationComments, EachCommentOnItsRow) {
  con.FastPrint(std::string(14, 'x'), 11, 63, 7);  // the M row, to be blanked
  // The set to verify (2) is not the current one (0), so row 9 says "Next to verify" and not "Will
  // verify".
  Set(1, 0, 2, 0, 2);
  EXPECT_EQ(Comment(7), "Last verified ");
  EXPECT_EQ(Comment(8), "Last back-up  ");
  EXPECT_EQ(Comment(9), "Next to verify");
  EXPECT_EQ(Comment(11), std::string(14, ' '));
  EXPECT_EQ(con.ReadCell(7, 63, true), 32);
  EXPECT_EQ(con.ReadCell(9, 63, true), 1 + 32);
  // Column 76 is the last of the 14 comment cells, so the blanking has to reach the full width.
  EXPECT_EQ(con.ReadCell(11, 76, true), 32);
}

TEST_F(RotationComments, PriorityOnOneRow) {
  Set(0, 0, 2, 2, 2);  // last back-up and last verified on set 1; set 3 will verify
  EXPECT_EQ(Comment(7), "Last verified ");
  EXPECT_EQ(Comment(9), "Will verify   ");
  EXPECT_EQ(con.ReadCell(9, 63, true), 15 + 32);
  // Set 2 is both last back-up and next to verify, and the latter wins. Row 9 must lose the "Will
  // verify" of the call before.
  Set(1, 0, 1, 2, 1);  // the user moved to another set: no "Will verify"
  EXPECT_EQ(Comment(8), "Next to verify");
  EXPECT_EQ(Comment(9), std::string(14, ' '));
}

TEST_F(RotationComments, ModifiedFilesRowAndSetsOutsideTheWindow) {
  con.FastPrint(std::string(35, '-'), 12, 42, 7);  // the frame below the M row
  Set(7, -1, 2, 7, 7);
  EXPECT_EQ(Comment(11), "Will verify   ");
  // Index 5 would fall on row 5 + 2 + 5 = 12, which is the frame's row here, so a set above the
  // highest one must draw nothing.
  Set(5, -1, 2, 0, 2);  // a history with more sets than the window shows
  EXPECT_EQ(Text(12, 42, 35), std::string(35, '-'));
}

TEST_F(RotationComments, CantSwapModifiedShowsTheNoteAndChangesNothing) {
  auto rec = testing::InstallRecordingBackend();
  // Queued before the call, because the note is closed by this key; Done below confirms that it
  // was used.
  rec->Key(keys::Enter);
  rs.rotation.currentSet = 7;
  // A copy, so that a change made through rs would show in the comparison.
  RunState before = rs;
  ShowCantSwapModified(con, rs);
  EXPECT_TRUE(rec->EverShowed("Can't Swap /M Tape"));
  EXPECT_TRUE(rec->EverShowed("You have started Spoolwise"));
  EXPECT_TRUE(rec->Done());
  EXPECT_EQ(rs.rotation.currentSet, before.rotation.currentSet);
  EXPECT_EQ(rs.rotation.verifySet, before.rotation.verifySet);
}

}  // namespace
}  // namespace zob
