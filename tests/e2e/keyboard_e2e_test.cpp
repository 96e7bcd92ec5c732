// What a user meets at the keyboard, through the real program: two back-ups
// on one day, the set-up's lists and the tape window after it, the
// monochrome scheme, a window too small, and the texts of the notes.
#include <gtest/gtest.h>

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
  EXPECT_EQ(all.find("Morvane"), std::string::npos);
  pty.Send("\r");
  ASSERT_TRUE(pty.WaitForTextAt(2, 33, "Cancel"));
  pty.Settle();
  pty.Send("\x1b");
  EXPECT_EQ(pty.WaitExit(), 99);
}

}  // namespace
}  // namespace zobtest
