// The colours as a user's terminal gets them: the PC's own colours by their
// red, green and blue where the terminal says it shows them, the nearest of
// 256 on a 256-colour terminal; and with NO_COLOR, what is selected and what
// is a hint still stands out from what surrounds it (reverse video, bold,
// underline): the title bar from the desktop, the highlighted action from
// the others, the button Enter takes from the other one, the key bar's hints
// from the bar.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "e2e/harness.h"

namespace zobtest {
namespace {

namespace fs = std::filesystem;

const char* kCommands =
    "TAPESW   Echo\r\necho verify %d\r\necho list\r\necho restore\r\necho check\r\n"
    "echo backup %s %d\r\necho append %s %d\r\necho modified %s %d\r\necho modified-append %s %d\r\n";
// Set 2 made last, nothing verified: set 3 is offered and due, so Go asks
// for its first cartridge again before the verification.
const char* kSetThreeDue =
    "03-01-2026X\r\n03-02-2026*\r\nNever      \r\nNever      \r\nNever      \r\nNever      \r\n"
    "Never      \r\nNever      \r\n";

class TerminalColours : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir("zob-colours");
    fs::create_directories(dir + "/c");
    WriteFile(dir + "/c/file.txt", "x\n");
    WriteFile(dir + "/drives.map", "C: c\n");
    WriteFile(dir + "/ZOB.CMD", kCommands);
    WriteFile(dir + "/LastArc.dt", kSetThreeDue);
  }
  void TearDown() override { fs::remove_all(dir); }
  Options Opts() const {
    Options o;
    o.cwd = dir;
    o.args = {"3", "/NC"};
    o.env = {"NO_COLOR=1", "ZOB_DRIVES=" + dir + "/drives.map"};
    return o;
  }
  std::string dir;
};

TEST_F(TerminalColours, WithNoColorTheSelectionStandsOut) {
  Pty pty(Opts());
  ASSERT_TRUE(pty.WaitForText("Will verify")) << pty.ScreenText();
  pty.Settle();
  EXPECT_NE(pty.CellAt(1, 10).attr, pty.CellAt(3, 10).attr) << "the title bar and the desktop";
  EXPECT_NE(pty.CellAt(2, 4).attr, pty.CellAt(2, 10).attr) << "Go, highlighted, and Verify";

  pty.Send("g");
  ASSERT_TRUE(pty.WaitForText("Continue", 20000)) << pty.ScreenText();
  pty.Settle();
  int buttonRow = 0;
  for (int r = 1; r <= 25 && !buttonRow; ++r)
    if (pty.RowText(r).find("Continue") != std::string::npos) buttonRow = r;
  const std::string row = pty.RowText(buttonRow);
  const int cont = static_cast<int>(row.find("Continue")) + 1, stop = static_cast<int>(row.find("Stop")) + 1;
  ASSERT_GT(stop, 0) << pty.ScreenText();
  EXPECT_NE(pty.CellAt(buttonRow, cont).attr, pty.CellAt(buttonRow, stop).attr)
      << "Continue, which Enter takes, and Stop\n"
      << pty.ScreenText();

  pty.Send("s");  // Stop: no verification
}

// The key bar is drawn over the desktop on the main screen: Tape with /M
// shows a note, and the bar's hints stand apart from the bar.
TEST_F(TerminalColours, WithNoColorTheKeyBarsHintsStandOutFromTheBar) {
  Options o = Opts();
  o.args = {"3", "/NC", "/M"};
  Pty pty(o);
  ASSERT_TRUE(pty.WaitForText("Tape Window")) << pty.ScreenText();
  pty.Settle();
  pty.Send("t");
  ASSERT_TRUE(pty.WaitForText("Can't Swap /M Tape")) << pty.ScreenText();
  pty.Settle();
  const std::string bar = pty.RowText(23);
  const size_t hint = bar.find_first_not_of(' ');
  ASSERT_NE(hint, std::string::npos) << pty.ScreenText();
  EXPECT_NE(pty.CellAt(23, static_cast<int>(hint) + 1).attr, pty.CellAt(23, 1).attr)
      << "a hint's key and the bar beside it\n"
      << bar;
  pty.Send("\r");
}

// The disk window's Used figures, bright white on light grey, in the PC's
// colours: #FFFFFF on #AAAAAA, or the 256-colour palette's #ffffff on #a8a8a8.
TEST_F(TerminalColours, ThePcColoursByTheirValuesWhereTheTerminalShowsThem) {
  struct Case {
    const char* colorTerm;
    const char* white;
    const char* grey;
  };
  for (const Case& c : {Case{"COLORTERM=truecolor", "38;2;255;255;255", "48;2;170;170;170"},
                        Case{"COLORTERM", "38;5;231", "48;5;248"}}) {
    SCOPED_TRACE(c.colorTerm);
    Options o = Opts();
    o.args = {"3"};
    o.env = {c.colorTerm, "ZOB_DRIVES=" + dir + "/drives.map"};
    Pty pty(o);
    ASSERT_TRUE(pty.WaitForText("Will verify")) << pty.ScreenText();
    pty.Settle();
    EXPECT_NE(pty.Output().find(c.white), std::string::npos);
    EXPECT_NE(pty.Output().find(c.grey), std::string::npos);
    EXPECT_EQ(pty.CellAt(5, 23).attr, 0x7F) << "the Used heading, bright white on light grey";
    pty.Send("\x1b");
    EXPECT_EQ(pty.WaitExit(), 99);
  }
}

}  // namespace
}  // namespace zobtest
