// The program in a real pseudo-terminal: the title bar and the cleared
// screen, the exit code, the terminal given back on every way out (Esc,
// signals, a suspend), a window too small, and no terminal at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/harness.h"

namespace zobtest {
namespace {

namespace fs = std::filesystem;

const char* kCommandFile =
    "TAPESW   Test Tape\r\n"
    "echo verify %d\r\n"
    "echo list\r\n"
    "echo restore\r\n"
    "echo check\r\n"
    "echo backup %s %d\r\n"
    "echo append %s %d\r\n"
    "echo modified %s %d\r\n"
    "echo modified-append %s %d\r\n";

class Foundation : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir("zob-found");
    fs::create_directories(dir + "/drives/c");
    WriteFile(dir + "/drives.map", "C: drives/c\n");
    WriteFile(dir + "/ZOB.CMD", kCommandFile);
  }
  void TearDown() override { fs::remove_all(dir); }
  Options Opts() {
    Options o;
    o.cwd = dir;
    o.env = {"ZOB_DRIVES=" + dir + "/drives.map"};
    return o;
  }
  // Waits for the main screen's title bar and action bar.
  static void WaitForMainScreen(Pty& pty) {
    ASSERT_TRUE(pty.WaitForTextAt(1, 36, "Spoolwise")) << pty.ScreenText();
    ASSERT_TRUE(pty.WaitForText("Cancel")) << pty.ScreenText();
    pty.Settle();
  }
  std::string dir;
};

// The terminal is left as it was found: the last things sent turn the mouse
// off, show the cursor and leave the alternate screen.
void ExpectRestored(const Pty& pty, bool mouse = true) {
  const std::string& out = pty.Output();
  const size_t altOff = out.rfind("\x1b[?1049l");
  ASSERT_NE(altOff, std::string::npos) << "never left the alternate screen";
  EXPECT_GT(altOff, out.rfind("\x1b[?1049h"));
  // Nothing but the rest of the restore after it.
  EXPECT_LT(out.size() - altOff, 24u);
  const size_t shown = out.rfind("\x1b[?25h");
  ASSERT_NE(shown, std::string::npos);
  EXPECT_GT(shown, out.rfind("\x1b[?25l"));
  EXPECT_LT(shown, altOff);
  if (mouse) {
    const size_t mouseOff = out.rfind("\x1b[?1002l");
    ASSERT_NE(mouseOff, std::string::npos);
    EXPECT_GT(mouseOff, out.rfind("\x1b[?1002h"));
    EXPECT_GT(out.rfind("\x1b[?1006l"), out.rfind("\x1b[?1006h"));
    EXPECT_LT(mouseOff, altOff);
  } else {
    EXPECT_EQ(out.find("\x1b[?1002h"), std::string::npos);
  }
  // The terminal shows its normal screen again, with the cursor.
  EXPECT_TRUE(pty.CursorVisible());
  EXPECT_EQ(pty.RowText(1), std::string(80, ' '));
}

TEST_F(Foundation, TitleBarOnTheClearedScreen) {
  Pty pty(Opts());
  WaitForMainScreen(pty);
  EXPECT_EQ(pty.RowText(1).substr(35, 9), "Spoolwise");
  EXPECT_EQ(pty.RowText(1).substr(77, 3), "1.4");
  for (int col = 1; col <= 80; ++col) {
    SCOPED_TRACE(col);
    EXPECT_EQ(pty.CellAt(1, col).attr, 48);  // black on cyan, the whole row
  }
  // Between the action bar and the windows the cleared screen shows: blue
  // on cyan blanks.
  for (int col = 1; col <= 80; col += 7) {
    SCOPED_TRACE(col);
    EXPECT_EQ(pty.CellAt(3, col).attr, 49);
    EXPECT_EQ(pty.CellAt(3, col).ch, ' ');
  }
  EXPECT_EQ(pty.WaitExit(100), -1);  // still waiting for the user
}

TEST_F(Foundation, EscEndsWith99AndGivesTheTerminalBack) {
  for (bool mouse : {true, false}) {
    SCOPED_TRACE(mouse);
    Options o = Opts();
    o.mouse = mouse;
    Pty pty(o);
    WaitForMainScreen(pty);
    EXPECT_EQ(pty.Output().find("\x1b[?1002h\x1b[?1006h") != std::string::npos, mouse);
    pty.Send("\x1b");
    EXPECT_EQ(pty.WaitExit(), 99);
    ExpectRestored(pty, mouse);
  }
}

TEST_F(Foundation, EndingSignalsRestoreAndExitWith128PlusTheSignal) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    Pty pty(Opts());
    WaitForMainScreen(pty);
    ::kill(pty.Pid(), sig);
    EXPECT_EQ(pty.WaitExit(), 128 + sig);
    ExpectRestored(pty);
  }
}

TEST_F(Foundation, CtrlCEndsLikeAnInterrupt) {
  Pty pty(Opts());
  WaitForMainScreen(pty);
  pty.Send("\x03");
  EXPECT_EQ(pty.WaitExit(), 130);
  ExpectRestored(pty);
}

TEST_F(Foundation, KeySequencesSplitAcrossReadsAreOneKey) {
  Pty pty(Opts());
  WaitForMainScreen(pty);
  const uint8_t lit = pty.CellAt(2, 3).attr;  // "Go" is highlighted first
  ASSERT_NE(pty.CellAt(2, 33).attr, lit);
  // Left, its bytes a little apart: the highlight wraps round to "Cancel";
  // an Esc taken on its own would have ended the program.
  pty.Send("\x1b");
  pty.Pump(5);
  pty.Send("[");
  pty.Pump(5);
  pty.Send("D");
  pty.Settle();
  ASSERT_TRUE(pty.Running());
  EXPECT_EQ(pty.CellAt(2, 33).attr, lit);
  EXPECT_NE(pty.CellAt(2, 3).attr, lit);
  pty.Send("\x1b");
  EXPECT_EQ(pty.WaitExit(), 99);
}

// The process state letter from /proc ('T' when stopped).
char ProcessState(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() ? stat[paren + 2] : '?';
}

TEST_F(Foundation, CtrlZSuspendsAndAContinueRepaints) {
  Pty pty(Opts());
  WaitForMainScreen(pty);
  const size_t before = pty.Output().size();
  pty.Send("\x1a");
  // Stopped, with the terminal given back first.
  const auto start = std::chrono::steady_clock::now();
  while (ProcessState(pty.Pid()) != 'T' && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
    pty.Pump(20);
  ASSERT_EQ(ProcessState(pty.Pid()), 'T');
  pty.Pump(100);
  EXPECT_NE(pty.Output().find("\x1b[?1049l", before), std::string::npos);
  EXPECT_EQ(pty.RowText(1), std::string(80, ' '));
  // Continued: the screen comes back whole, and the program goes on.
  ::kill(pty.Pid(), SIGCONT);
  ASSERT_TRUE(pty.WaitForTextAt(1, 36, "Spoolwise")) << pty.ScreenText();
  ASSERT_TRUE(pty.WaitForText("Cancel")) << pty.ScreenText();
  EXPECT_EQ(pty.CellAt(1, 1).attr, 48);
  pty.Settle();
  pty.Send("\x1b");
  EXPECT_EQ(pty.WaitExit(), 99);
  ExpectRestored(pty);
}

TEST_F(Foundation, SmallWindowAsksForMoreAndARepaintFollows) {
  Pty pty(Opts());
  WaitForMainScreen(pty);
  pty.Resize(20, 60);
  ASSERT_TRUE(pty.WaitForText("at least 80 columns")) << pty.ScreenText();
  EXPECT_EQ(pty.ScreenText().find("Spoolwise needs"), 0u);
  // Keys typed at the notice are not acted on (but Esc leaves).
  pty.Send("g");
  pty.Pump(200);
  EXPECT_TRUE(pty.Running());
  pty.Resize(30, 100);
  ASSERT_TRUE(pty.WaitForTextAt(3, 46, "Spoolwise")) << pty.ScreenText();
  ASSERT_TRUE(pty.WaitForText("Cancel")) << pty.ScreenText();
  pty.Settle();
  // The screen centred (2 rows above, 10 columns left); the margin blank.
  EXPECT_EQ(pty.CellAt(3, 11).attr, 48);
  EXPECT_EQ(pty.CellAt(3, 90).attr, 48);
  EXPECT_EQ(pty.RowText(3).substr(0, 10), std::string(10, ' '));
  EXPECT_EQ(pty.RowText(3).substr(90), std::string(10, ' '));
  for (int row : {1, 2, 28, 29, 30}) EXPECT_EQ(pty.RowText(row), std::string(100, ' ')) << row;
  pty.Send("\x1b");
  EXPECT_EQ(pty.WaitExit(), 99);
}

TEST(NoTerminal, StandardInputNotATerminalEndsWith99AndOneLine) {
  const std::string err = MakeTempDir("zob-noterm") + "/err";
  const std::string cmd = std::string(ZOB_BINARY) + " </dev/null 2>" + err;
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = ::pclose(p);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 99);
  EXPECT_EQ(out, "");
  const std::string message = ReadFile(err);
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
  fs::remove_all(fs::path(err).parent_path());
}

}  // namespace
}  // namespace zobtest
