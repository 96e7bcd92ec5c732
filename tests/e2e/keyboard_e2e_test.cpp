// What a user meets at the keyboard, through the real program: two back-ups
// on one day, the set-up's lists and the tape window after it, the
// monochrome scheme, a window too small, and the texts of the notes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace zobtest {
namespace {

namespace fs = std::filesystem;

const std::string kDown = "\x1b[B";
const std::string kUp = "\x1b[A";

const char* kCommandFile =
    "TAPESW   Alpha Tape\r\n"
    "echo verify %d\r\n"
    "echo unused\r\n"
    "echo unused\r\n"
    "echo check\r\n"
    "echo backup %s %d\r\n"
    "echo append %s %d\r\n"
    "echo modified %s %d\r\n"
    "echo modified-append %s %d\r\n"
    "TAPESW   Beta Backup\r\n"
    "echo verify %d\r\n"
    "echo unused\r\n"
    "echo unused\r\n"
    "echo check\r\n"
    "echo backup %s %d\r\n"
    "echo append %s %d\r\n"
    "echo modified %s %d\r\n"
    "echo modified-append %s %d\r\n";

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir("zob-keys");
    fs::create_directories(dir + "/drives/c");
    WriteFile(dir + "/drives.map", "C: drives/c\n");
    WriteFile(dir + "/ZOB.CMD", kCommandFile);
  }
  void TearDown() override { fs::remove_all(dir); }
  Options Opts(std::vector<std::string> args = {}) const {
    Options o;
    o.args = std::move(args);
    o.cwd = dir;
    o.env = {"ZOB_DRIVES=" + dir + "/drives.map"};
    return o;
  }
  static void Start(Pty& pty) {
    ASSERT_TRUE(pty.WaitForTextAt(2, 33, "Cancel")) << pty.ScreenText();
    ASSERT_TRUE(pty.WaitForText("Date Made")) << pty.ScreenText();
    pty.Settle();
  }
  static void Keys(Pty& pty, const std::string& keys) {
    pty.Send(keys);
    pty.Settle();
  }
  std::string History() const { return ReadFile(dir + "/LastArc.dt"); }
  std::string dir;
};

// Waits until the cell has the attribute (as the screen shows it).
bool WaitForAttr(Pty& pty, int row, int col, int attr, int timeoutMs = 5000) {
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    if (pty.CellAt(row, col).attr == attr) return true;
    pty.Pump(20);
  }
  return pty.CellAt(row, col).attr == attr;
}

// Every row of the screen joined, for texts that a box wraps.
std::string Joined(const Pty& pty) {
  std::string all;
  for (int row = 1; row <= 25; ++row) all += pty.RowText(row);
  return all;
}

TEST_F(Keyboard, TwoBackupsOnOneDayMoveOnToTheNextSet) {
  // Three user-controlled runs on one day with three sets: 1, 2, 3.
  for (int want = 1; want <= 3; ++want) {
    SCOPED_TRACE("run " + std::to_string(want));
    Pty pty(Opts({"3", "/T"}));
    Start(pty);
    EXPECT_EQ(pty.RowText(6 + want).substr(43, 2), "\xCD\x10") << pty.ScreenText();
    if (want > 1) {
      EXPECT_EQ(pty.RowText(5 + want).substr(62, 12), "Last back-up");
    }
    pty.Send("g");
    ASSERT_TRUE(pty.WaitForText("back-up your information regularly.")) << pty.ScreenText();
    pty.Settle();
    pty.Send("\r");
    EXPECT_EQ(pty.WaitExit(), want);
  }
  const std::vector<std::string> lines = Lines(History());
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "\"" + Today() + "X\"");
  EXPECT_EQ(lines[1], "\"" + Today() + "X\"");
  EXPECT_EQ(lines[2], "\"" + Today() + "+\"");  // the third set is due with three sets
}

TEST_F(Keyboard, TheModifiedFilesNoteNamesThisProgram) {
  Pty pty(Opts({"/M", "/T"}));
  Start(pty);
  pty.Send("t");
  ASSERT_TRUE(pty.WaitForText("Can't Swap /M Tape")) << pty.ScreenText();
  pty.Settle();
  const std::string all = Joined(pty);
  EXPECT_NE(all.find("You have started Spoolwise with"), std::string::npos) << pty.ScreenText();
  EXPECT_NE(all.find("re-start Spoolwise"), std::string::npos) << pty.ScreenText();
  pty.Send("\r");
  ASSERT_TRUE(pty.WaitForTextAt(2, 33, "Cancel"));
  pty.Settle();
  pty.Send("\x1b");
  EXPECT_EQ(pty.WaitExit(), 99);
}

TEST_F(Keyboard, EscLeavesFromTheTooSmallNotice) {
  const std::string history =
      "03-02-2026*\r\nNever      \r\nNever      \r\nNever      \r\n"
      "Never      \r\nNever      \r\nNever      \r\nNever      \r\n";
  struct Case {
    const char* name;
    int rows, cols;
    bool resizeLater;
  } cases[] = {
      {"started too small", 23, 80, false},
      {"made smaller on the main screen", 25, 80, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir + "/LastArc.dt", history);
    Options o = Opts({"3"});
    o.rows = c.rows;
    o.cols = c.cols;
    Pty pty(o);
    if (c.resizeLater) {
      Start(pty);
      pty.Resize(20, 60);
    }
    ASSERT_TRUE(pty.WaitForText("Press Esc to leave Spoolwise.")) << pty.ScreenText();
    pty.Settle();
    pty.Send("\x1b");
    EXPECT_EQ(pty.WaitExit(3000), 99) << pty.ScreenText();
    EXPECT_EQ(History(), history);
    // the terminal given back: mouse off, cursor shown, normal screen
    const std::string& out = pty.Output();
    EXPECT_NE(out.rfind("\x1b[?25h"), std::string::npos);
    EXPECT_GT(out.rfind("\x1b[?1049l"), out.rfind("\x1b[?1002l"));
  }
}

TEST_F(Keyboard, TheExitReminderSaysWhereToReadMoreAndWhereToReport) {
  Pty pty(Opts({"3", "/T"}));
  Start(pty);
  pty.Send("g");
  ASSERT_TRUE(pty.WaitForText("back-up your information regularly.")) << pty.ScreenText();
  pty.Settle();
  EXPECT_EQ(pty.RowText(10).substr(10, 55), "or need modifications to this software, please contact:");
  EXPECT_EQ(pty.RowText(12).substr(17, 50), "the Spoolwise project. Read more in the README and");
  EXPECT_EQ(pty.RowText(13).substr(17, 52), "the manual (man zob); report a problem as the README");
  EXPECT_EQ(pty.RowText(14).substr(32, 33), "says under \"Reporting a problem\".");
  for (int row = 12; row <= 14; ++row) EXPECT_EQ(pty.RowText(row).find('\x04'), std::string::npos) << row;
  pty.Send("\r");
  EXPECT_EQ(pty.WaitExit(), 1);
}

TEST_F(Keyboard, MonochromeShowsEveryHighlight) {
  Options o = Opts({"3", "/M", "/T"});
  o.env.push_back("NO_COLOR=1");
  Pty pty(o);
  Start(pty);
  const int plain = 0x07, reverse = 0x70;
  // the action bar: the highlighted action in reverse video, the others not
  EXPECT_EQ(pty.CellAt(2, 4).attr, reverse);
  EXPECT_EQ(pty.CellAt(2, 9).attr, plain);
  pty.Send("\x1b[C");  // Right: Verify
  ASSERT_TRUE(WaitForAttr(pty, 2, 9, reverse)) << pty.ScreenText();
  EXPECT_EQ(pty.CellAt(2, 4).attr, plain);
  // as a monochrome adapter shows it, only a light grey background is
  // reversed: the desktop is plain, apart from the title bar above it
  EXPECT_EQ(pty.CellAt(3, 60).attr, plain);    // the desktop
  EXPECT_EQ(pty.CellAt(1, 60).attr, reverse);  // the title bar
  // a message box: the button in reverse video on the plain box
  pty.Send("t");
  ASSERT_TRUE(pty.WaitForText("Can't Swap /M Tape")) << pty.ScreenText();
  pty.Settle();
  int buttonRow = 0;
  for (int row = 7; row <= 20 && buttonRow == 0; ++row)
    if (pty.RowText(row).find("\xAE Ok \xAF") != std::string::npos) buttonRow = row;
  ASSERT_NE(buttonRow, 0) << pty.ScreenText();
  const int okCol = static_cast<int>(pty.RowText(buttonRow).find("Ok")) + 1;
  EXPECT_EQ(pty.CellAt(buttonRow, okCol).attr, reverse);
  EXPECT_EQ(pty.CellAt(buttonRow - 2, okCol).attr & 0x70, 0);  // the message text
  pty.Send("\r");
  ASSERT_TRUE(pty.WaitForTextAt(2, 33, "Cancel")) << pty.ScreenText();
  pty.Settle();
  // the set-up: the list's highlighted entry, then the number field
  pty.Send("s");
  ASSERT_TRUE(pty.WaitForText("ZOB Set-up")) << pty.ScreenText();
  // the list over the disk window (reverse video itself): Alpha highlighted,
  // Beta below it not
  ASSERT_TRUE(WaitForAttr(pty, 16, 32, plain)) << pty.ScreenText();
  EXPECT_EQ(pty.CellAt(15, 32).attr, reverse);
  Keys(pty, "\r");
  ASSERT_TRUE(pty.WaitForText("Type of Tape Used")) << pty.ScreenText();
  EXPECT_TRUE(WaitForAttr(pty, 16, 22, reverse));  // the current type, on top
  pty.Send("\r");
  EXPECT_TRUE(WaitForAttr(pty, 12, 68, reverse)) << pty.ScreenText();  // editing
  EXPECT_EQ(pty.CellAt(11, 68).attr & 0x70, 0);                        // the value above it
  Keys(pty, "\r");
  ASSERT_TRUE(pty.WaitForText("Back-up Schedule")) << pty.ScreenText();
  EXPECT_EQ(pty.CellAt(12, 68).attr & 0x70, 0);  // left
  pty.Send("\x1b");
  ASSERT_TRUE(pty.WaitForTextAt(2, 33, "Cancel")) << pty.ScreenText();
  pty.Settle();
  pty.Send("\x1b");
  EXPECT_EQ(pty.WaitExit(), 99);
}

// The set-up against copies of the built zob in a scratch directory: what a
// save changes is the copy that runs.
class KeyboardSetup : public Keyboard {
 protected:
  void SetUp() override {
    Keyboard::SetUp();
    run = dir + "/run/zob";
    onPath = dir + "/bin/zob";
    for (const std::string& copy : {run, onPath}) {
      fs::create_directories(fs::path(copy).parent_path());
      fs::copy_file(ZOB_BINARY, copy);
      ::chmod(copy.c_str(), 0755);
    }
    original = ReadFile(run);
    const char* path = std::getenv("PATH");
    pathEnv = "PATH=" + dir + "/bin:" + (path ? path : "/usr/bin:/bin");
  }
  Options Copy(const std::string& binary, std::vector<std::string> args = {}) const {
    Options o = Opts(std::move(args));
    o.binary = binary;
    o.env.push_back(pathEnv);
    return o;
  }
  // Opens the set-up and waits for its tape software list (a row in the
  // list's highlight).
  static void OpenSetup(Pty& pty) {
    pty.Send("s");
    ASSERT_TRUE(pty.WaitForText("ZOB Set-up")) << pty.ScreenText();
    bool list = false;
    for (int i = 0; i < 250 && !list; ++i) {
      list = pty.CellAt(15, 31).attr == 112 || pty.CellAt(16, 31).attr == 112;
      if (!list) pty.Pump(20);
    }
    ASSERT_TRUE(list) << pty.ScreenText();
    pty.Settle();
  }
  // The text of the highlighted row of a list whose items start at row
  // first, column col (black on light grey).
  static std::string Highlighted(const Pty& pty, int first, int rows, int col, int width) {
    for (int row = first; row < first + rows; ++row)
      if (pty.CellAt(row, col).attr == 112) return pty.RowText(row).substr(col, width);  // after the pad
    return "(none)";
  }
  // The five digits of the values in a copy's configuration block.
  static std::string Values(const std::string& path) {
    const std::string bytes = ReadFile(path);
    const size_t at = bytes.find("~zobCfg~");
    return at == std::string::npos ? "" : bytes.substr(at + 38, 5);
  }
  std::string run, onPath, original, pathEnv;
};

TEST_F(KeyboardSetup, TheListsOpenOnTheCurrentValues) {
  Pty pty(Copy(run));
  Start(pty);
  OpenSetup(pty);
  EXPECT_EQ(Highlighted(pty, 15, 2, 31, 11), "Alpha Tape ");
  Keys(pty, kDown + "\r");  // Beta Backup
  ASSERT_TRUE(pty.WaitForText("Type of Tape Used")) << pty.ScreenText();
  EXPECT_EQ(Highlighted(pty, 16, 5, 21, 16), "DC-600A (120 Mb)") << pty.ScreenText();
  Keys(pty, "\x1b");  // no save; Beta Backup stays for this run
  OpenSetup(pty);
  EXPECT_EQ(Highlighted(pty, 15, 2, 31, 11), "Beta Backup") << pty.ScreenText();
  // Enter through every item changes only what was changed: the sets.
  Keys(pty, "\r");
  ASSERT_TRUE(pty.WaitForText("Type of Tape Used")) << pty.ScreenText();
  Keys(pty, "\r");
  Keys(pty, "4\r");
  ASSERT_TRUE(pty.WaitForText("Back-up Schedule")) << pty.ScreenText();
  Keys(pty, "\r");
  ASSERT_TRUE(pty.WaitForTextAt(20, 66, "Beta Backup")) << pty.ScreenText();
  EXPECT_EQ(pty.RowText(21).substr(76 - 16, 16), "DC-600A (120 Mb)");
  pty.Send("\x1b");
  EXPECT_EQ(pty.WaitExit(), 99);
  EXPECT_EQ(Values(run), "31902");
}

TEST_F(KeyboardSetup, ANewNumberOfSetsRedrawsTheTapeWindow) {
  // Set 5 made last: with seven sets set 6 is offered.
  WriteFile(dir + "/LastArc.dt",
            "03-01-2026X\r\n03-02-2026X\r\n03-03-2026X\r\n03-04-2026X\r\n03-05-2026*\r\n"
            "Never      \r\nNever      \r\nNever      \r\n");
  Pty pty(Copy(run, {"/T"}));
  Start(pty);
  ASSERT_EQ(pty.RowText(12).substr(43, 2), "\xCD\x10");
  OpenSetup(pty);
  Keys(pty, "\r");
  ASSERT_TRUE(pty.WaitForText("Type of Tape Used")) << pty.ScreenText();
  Keys(pty, "\r");
  Keys(pty, "3\r");
  ASSERT_TRUE(pty.WaitForText("Back-up Schedule")) << pty.ScreenText();
  Keys(pty, "\x1b");  // three sets for this run, nothing saved
  ASSERT_TRUE(pty.WaitForTextAt(10, 43, std::string(34, '\xC4'))) << pty.ScreenText();
  EXPECT_EQ(pty.RowText(11).substr(46, 1), "M");
  EXPECT_EQ(pty.RowText(12).substr(41, 36), "\xC0" + std::string(34, '\xC4') + "\xD9");
  for (int row = 14; row <= 17; ++row) {
    EXPECT_EQ(pty.RowText(row).substr(41, 39), std::string(39, ' ')) << row;
    EXPECT_EQ(pty.CellAt(row, 60).attr, 0x31) << row;
  }
  // Set 5 lies beyond three sets: set 1 is offered, the marker on its row.
  EXPECT_EQ(pty.RowText(7).substr(43, 2), "\xCD\x10") << pty.ScreenText();
  EXPECT_EQ(pty.RowText(9).substr(62, 14), "Next to verify");
  pty.Send(kUp);  // the previous set wraps to set 3, inside the window
  ASSERT_TRUE(pty.WaitForTextAt(9, 44, "\xCD\x10")) << pty.ScreenText();
  EXPECT_EQ(pty.RowText(7).substr(43, 2), "  ");
  EXPECT_EQ(pty.RowText(9).substr(62, 11), "Will verify");
  pty.Send("g");
  ASSERT_TRUE(pty.WaitForText("back-up your information regularly.")) << pty.ScreenText();
  pty.Settle();
  pty.Send("\r");
  EXPECT_EQ(pty.WaitExit(), 3);
  EXPECT_TRUE(ReadFile(run) == original);
}

TEST_F(KeyboardSetup, TheSaveGoesIntoTheRunningProgram) {
  fs::create_directories(dir + "/link");
  fs::create_symlink(run, dir + "/link/zob");
  struct Case {
    const char* name;
    std::string started;
    bool removeWhileRunning;
    bool emptyPath;
    std::string patched;  // the file that gets the new values; empty: none
  } cases[] = {
      {"the copy that runs, not the one on PATH", run, false, false, run},
      {"through a symbolic link: the file it names", dir + "/link/zob", false, false, run},
      {"the running file gone: the one on PATH", run, true, false, onPath},
      {"the running file gone and none on PATH", run, true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!fs::exists(run)) fs::copy_file(onPath, run);
    WriteFile(run, original, 0755);
    WriteFile(onPath, original, 0755);
    Options o = Copy(c.started);
    if (c.emptyPath) o.env.back() = "PATH=" + dir + "/nothing";
    Pty pty(o);
    Start(pty);
    if (c.removeWhileRunning) fs::remove(run);
    OpenSetup(pty);
    Keys(pty, "\r");
    ASSERT_TRUE(pty.WaitForText("Type of Tape Used")) << pty.ScreenText();
    Keys(pty, "\r");
    Keys(pty, "2\r");
    ASSERT_TRUE(pty.WaitForText("Back-up Schedule")) << pty.ScreenText();
    Keys(pty, "\r");
    if (c.patched.empty()) {
      ASSERT_TRUE(pty.WaitForText("Couldn't find zob in your path!")) << pty.ScreenText();
      pty.Settle();
      pty.Send("\r");
    }
    ASSERT_TRUE(pty.WaitForTextAt(2, 33, "Cancel")) << pty.ScreenText();
    pty.Settle();
    pty.Send("\x1b");
    EXPECT_EQ(pty.WaitExit(), 99);
    for (const std::string& file : {run, onPath}) {
      if (!fs::exists(file)) continue;
      EXPECT_EQ(Values(file), file == c.patched ? "11901" : "61901") << file;
    }
    EXPECT_TRUE(fs::is_symlink(dir + "/link/zob"));
  }
}

}  // namespace
}  // namespace zobtest
