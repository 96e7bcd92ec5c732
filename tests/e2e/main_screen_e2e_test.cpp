// The main screen through the real program: the status windows over a drive
// map of scratch directories, the action bar with keys and clicks, the ways
// out (Esc, Cancel, Go in user-controlled mode) and the exit reminder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "e2e/harness.h"

namespace zobtest {
namespace {

namespace fs = std::filesystem;

// Each test runs the real program in a pseudo-terminal of its own and judges it by the text and
// colours on the screen, its exit status and the LastArc.dt it leaves. The fixture lays out a
// scratch directory with a drive map, tape commands and a history. Opts points the program at
// them, and Start holds the test back until the screen is drawn, so keys and clicks come after it.
// Leaving without a back-up ends with 99 and keeps the history; Go under /T ends with the set's
// number and rewrites it.
const char* kCommandFile =
    "TAPESW   Demo Tape\r\n"
    "* a tape program that is never run here\r\n"
    "echo verify %d\r\n"
    "echo unused\r\n"
    "echo unused\r\n"
    "echo check\r\n"
    "echo backup %s %d\r\n"
    "echo append %s %d\r\n"
    "echo modified %s %d\r\n"
    "echo modified-append %s %d\r\n";

// Set 2 made last and set 3 verified: set 3 is offered.
const char* kHistory =
    "03-01-2026X\r\n03-02-2026*\r\n02-27-2026V\r\nNever      \r\n"
    "Never      \r\nNever      \r\nNever      \r\nNever      \r\n";

class MainScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir("zob-main");
    fs::create_directories(dir + "/drives/c");
    fs::create_directories(dir + "/drives/d");
    // Only C and D are mapped, which is why the disk window is expected to blank the label of E.
    WriteFile(dir + "/drives.map", "* scratch drives\nC: drives/c\nD: drives/d\n");
    WriteFile(dir + "/ZOB.CMD", kCommandFile);
    WriteFile(dir + "/LastArc.dt", kHistory);
  }
  void TearDown() override { fs::remove_all(dir); }
  Options Opts(std::vector<std::string> args = {}) {
    Options o;
    o.args = std::move(args);
    // The program reads and writes LastArc.dt in its working directory, so each run has to start
    // in the scratch one.
    o.cwd = dir;
    o.env = {"ZOB_DRIVES=" + dir + "/drives.map"};
    return o;
  }
  // Starts the program and waits for the action bar.
  void Start(Pty& pty) {
    // Rows and columns count from 1 here and in CellAt and Click, but substr on a RowText counts
    // from 0: Cancel at column 33 begins at index 32. A failed ASSERT ends only Start, not the
    // test that called it.
    ASSERT_TRUE(pty.WaitForTextAt(2, 33, "Cancel")) << pty.ScreenText();
    ASSERT_TRUE(pty.WaitForText("Next to verify")) << pty.ScreenText();
    pty.Settle();
  }
  // The comparison is byte for byte. A history the program has written has quotes around its lines
  // and kHistory has none, so even a rewrite with the same dates would show.
  void ExpectHistoryUntouched() { EXPECT_EQ(ReadFile(dir + "/LastArc.dt"), kHistory); }
  std::string dir;
};

TEST_F(MainScreen, StatusWindowsOverTheDriveMap) {
  Pty pty(Opts());
  Start(pty);
  EXPECT_EQ(pty.RowText(1).substr(35, 9), "Spoolwise");
  EXPECT_EQ(pty.RowText(1).substr(77, 3), "1.4");
  EXPECT_EQ(pty.RowText(2).substr(0, 40), "  Go   Verify   Tape   Set up   Cancel  ");
  EXPECT_EQ(pty.CellAt(2, 3).attr, 14);  // Go highlighted, its hot key in yellow
  // Attributes hold the background in the high four bits and the foreground in the low four: 14 is
  // 0x0E, yellow on black, and 30 is 0x1E, yellow on blue.
  EXPECT_EQ(pty.CellAt(2, 8).attr, 30);
  // disk window: C and D measured, E not mapped (label erased)
  EXPECT_EQ(pty.RowText(5).substr(4, 31), "Drive   Total     Used     Free");
  EXPECT_EQ(pty.RowText(7).substr(6, 2), "C:");
  EXPECT_EQ(pty.RowText(8).substr(6, 2), "D:");
  EXPECT_EQ(pty.RowText(9).substr(6, 2), "  ");
  // The sizes are those of the disk the test happens to run on, so just the unit is checked.
  EXPECT_THAT(pty.RowText(7).substr(17, 2), ::testing::AnyOf("Mb", "Gb", "Tb")) << pty.RowText(7);
  EXPECT_EQ(pty.RowText(20).substr(4, 5), "TOTAL");
  // back-up window
  const std::string r19 = pty.RowText(19), r20 = pty.RowText(20), r21 = pty.RowText(21);
  // These values are right-aligned and end at index 75, so each starts at 76 less its length: 76 -
  // 19 = 57 here.
  EXPECT_EQ(r19.substr(76 - 19, 19), "Full/Overwrite tape");
  EXPECT_EQ(r20.substr(76 - 9, 9), "Demo Tape");
  EXPECT_EQ(r21.substr(76 - 16, 16), "DC-600A (120 Mb)");
  EXPECT_EQ(pty.RowText(22).substr(44, 15), "Number of tapes");
  // tape window: seven sets, set 2 last (light cyan), set 3 verified and offered
  EXPECT_EQ(pty.RowText(5).substr(43, 27), "Set #  Date Made   Comments");
  // Set n stands on row 6 + n, so set 2 is on row 8 and the offered set 3 on row 9.
  EXPECT_EQ(pty.RowText(8).substr(50, 10), "03-02-2026");
  EXPECT_EQ(pty.CellAt(8, 51).attr, 43);
  EXPECT_EQ(pty.CellAt(7, 51).attr, 32);
  // Plain char may be signed, and byte 251 would then compare as -5; the cast to unsigned char
  // prevents that.
  EXPECT_EQ(static_cast<int>(static_cast<unsigned char>(pty.RowText(9)[48])), 251);
  EXPECT_EQ(pty.RowText(9).substr(43, 2), "\xCD\x10");
  EXPECT_EQ(pty.RowText(9).substr(62, 13), "Last verified");
  EXPECT_EQ(pty.RowText(8).substr(62, 14), "Next to verify");
  EXPECT_EQ(pty.RowText(15).substr(46, 1), "M");
  pty.Send("\x1b");
  EXPECT_EQ(pty.WaitExit(), 99);
  ExpectHistoryUntouched();
}

TEST_F(MainScreen, EscAndCancelEndWith99AndLeaveTheHistory) {
  struct Case {
    const char* name;
    std::string keys;
    bool click;
  } cases[] = {
      {"Esc alone", "\x1b", false},
      {"Esc after moving", "\x1b[C\x1b[C", false},  // Right twice, then Esc below
      {"C", "C", false},
      {"c", "c", false},
      {"Enter on Cancel", "\x1b[D\r", false},  // Left wraps from Go to Cancel
      {"click on Cancel", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty(Opts());
    Start(pty);
    pty.Send(c.keys);
    // The case is picked by its name, so renaming it in the table alone would leave the program
    // without its Esc. The pause lets both moves be handled before the Esc is sent by itself.
    if (std::string(c.name) == "Esc after moving") {
      pty.Settle();
      pty.Send("\x1b");
    }
    if (c.click) pty.Click(2, 35);
    EXPECT_EQ(pty.WaitExit(3000), 99) << pty.ScreenText();
    ExpectHistoryUntouched();
  }
}

TEST_F(MainScreen, UserControlledGoWritesTheHistoryAndReturnsTheSet) {
  Pty pty(Opts({"/T"}));
  Start(pty);
  // clipped to its row, inside the back-up window
  EXPECT_EQ(pty.RowText(19).substr(43, 33), "\xB3Type\xFAUser controlled (/T)/Overwr");
  pty.Send("g");
  ASSERT_TRUE(pty.WaitForText("back-up your information regularly.")) << pty.ScreenText();
  pty.Send("\r");
  // The status is the set that was offered, 3. In the history, lines[n - 1] belongs to set n: set
  // 2 gives up its * for an X, and set 3 takes today's date with the *.
  EXPECT_EQ(pty.WaitExit(), 3);
  std::vector<std::string> lines = Lines(ReadFile(dir + "/LastArc.dt"));
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[1], "\"03-02-2026X\"");
  EXPECT_EQ(lines[2], "\"" + Today() + "*\"");
}

TEST_F(MainScreen, TapeThenAClickOnGo) {
  Pty pty(Opts({"/T"}));
  Start(pty);
  pty.Send("T");
  // Tape moves the offer on from set 3 to set 4, so the marker goes from row 9 to row 10, the exit
  // status becomes 4 and the new date lands in lines[3].
  ASSERT_TRUE(pty.WaitForTextAt(10, 44, "\xCD\x10")) << pty.ScreenText();
  EXPECT_EQ(pty.RowText(9).substr(43, 2), "  ");
  pty.Click(2, 3);
  ASSERT_TRUE(pty.WaitForText("back-up your information regularly.")) << pty.ScreenText();
  pty.Send("\r");
  EXPECT_EQ(pty.WaitExit(), 4);
  EXPECT_EQ(Lines(ReadFile(dir + "/LastArc.dt"))[3], "\"" + Today() + "*\"");
}

TEST_F(MainScreen, ExitReminderEndsWithEnterEscOrAClick) {
  struct Case {
    const char* name;
    std::string key;
  } cases[] = {{"Enter", "\r"}, {"Esc", "\x1b"}, {"click", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every round records a back-up of set 3. Without a fresh history the next round would be
    // offered set 4 and the expected status of 3 would not hold.
    WriteFile(dir + "/LastArc.dt", kHistory);
    Pty pty(Opts({"/T"}));
    Start(pty);
    pty.Send("\r");  // Enter on Go
    // The reminder must be up before the next key or click, which is meant for it and not for the
    // main screen.
    ASSERT_TRUE(pty.WaitForText("back-up your information regularly.")) << pty.ScreenText();
    pty.Settle();
    if (c.key.empty()) {
      pty.Press(16, 40);  // held for a moment, as a hand clicks
      pty.Pump(80);
      pty.Release(16, 40);
    } else
      pty.Send(c.key);
    EXPECT_EQ(pty.WaitExit(3000), 3) << pty.ScreenText();
  }
}

TEST_F(MainScreen, WithoutAMouseTheKeyboardDoesEverything) {
  Options o = Opts({"/T"});
  o.mouse = false;
  Pty pty(o);
  Start(pty);
  pty.Send("\x1b[B");  // Down: the next set, the highlight on Tape
  ASSERT_TRUE(pty.WaitForTextAt(10, 44, "\xCD\x10")) << pty.ScreenText();
  EXPECT_EQ(pty.CellAt(2, 17).attr, 14);  // Tape highlighted
  pty.Send("v");
  ASSERT_TRUE(pty.WaitForTextAt(10, 63, "Will verify")) << pty.ScreenText();
  pty.Send("G");
  ASSERT_TRUE(pty.WaitForText("back-up your information regularly.")) << pty.ScreenText();
  pty.Send("\r");
  EXPECT_EQ(pty.WaitExit(), 4);
  // With verify switched on the new entry is marked + where a back-up without it gets *.
  EXPECT_EQ(Lines(ReadFile(dir + "/LastArc.dt"))[3], "\"" + Today() + "+\"");
}

TEST_F(MainScreen, StatisticsOffShowsTheSmallDiskWindow) {
  Pty pty(Opts({"/NCD"}));
  Start(pty);
  EXPECT_EQ(pty.RowText(5).substr(5, 28), "Disk status turned OFF (/N).");
  EXPECT_EQ(pty.RowText(6).substr(5, 32), "Will back-up drive C: through D:");
  // The count of tapes is two characters wide and reads 0 while the disk statistics are off.
  EXPECT_EQ(pty.RowText(22).substr(74, 2), " 0");
  pty.Send("\x1b");
  EXPECT_EQ(pty.WaitExit(), 99);
}

}  // namespace
}  // namespace zobtest
