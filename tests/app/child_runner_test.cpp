// Child programs run through a pseudo-terminal (RunCommand) into an
// emulated 80 x 25 terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string_view>
#include <random>
#include <string>
#include <vector>

#include "app/child_emulation.h"
#include "app/child_runner.h"
#include "base/drive_map.h"
#include "child_term/child_screen.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/headless_backend.h"
#include "model/run_fixture.h"

namespace zob {
namespace {

Console& con = TestConsole();

using testing::TempCwd;

using ShowingBackend = testing::RecordingBackend;

// The returned row text is indexed from 0 while console columns count from 1, so text painted at
// column 20 is found with substr(19, ...).
std::string ScreenRow(int row) { return testing::RowText(row); }

// ------------------------------------------------------------ whole runs

class ChildRunTest : public ::testing::Test {
 protected:
  // Every test in this fixture shares con, so each one starts with a recorder of its own and its
  // presents and shown texts are not mixed with an earlier test's.
  void SetUp() override {
    backend = std::make_shared<ShowingBackend>();
    con.Install(backend);
    drives.dirs['C'] = cwd.dir();
    drives.dirs['D'] = "/tmp";
  }

  // Gives every cell a known character and attribute, with one word in a second attribute, so that
  // a test can tell which cells a child changed and which it left alone.
  void PaintProgramScreen() {
    for (int r = 1; r <= kRows; ++r) con.FastPrint(std::string(kCols, '.'), r, 1, 0x1E);
    con.FastPrint("KEEP", 10, 20, 0x4F);
  }

  TempCwd cwd;
  std::shared_ptr<ShowingBackend> backend;
  DriveMap drives;  // the child's ZOB_DRIVE_ variables
};

// The two letters go to columns 3 and 4 and leave the cursor at column 5. Their attribute becomes
// 0x07, the terminal's default colours, while the next cell keeps its dot and 0x1E: the child
// starts on the existing screen instead of a cleared one.
TEST_F(ChildRunTest, ChildWritesOverTheProgramsScreenAtItsCursor) {
  PaintProgramScreen();
  con.Locate(5, 3);
  RunCommand(con, "printf 'AB'");
  EXPECT_EQ(con.ReadCell(5, 3, false), 'A');
  EXPECT_EQ(con.ReadCell(5, 4, false), 'B');
  EXPECT_EQ(con.ReadCell(5, 3, true), 0x07);
  EXPECT_EQ(con.ReadCell(5, 5, false), '.');
  EXPECT_EQ(con.ReadCell(5, 5, true), 0x1E);
  EXPECT_EQ(ScreenRow(10).substr(19, 4), "KEEP");
  EXPECT_EQ(con.ReadCell(10, 20, true), 0x4F);
  EXPECT_EQ(con.CursorRow(), 5);
  EXPECT_EQ(con.CursorCol(), 5);
}

TEST_F(ChildRunTest, CursorStaysWhereTheChildLeftIt) {
  // The x is written at row 12, column 34, and the two newlines move down to row 14. Column 1
  // shows that the terminal also returns the carriage on a newline.
  RunCommand(con, "printf '\\033[12;34Hx\\n\\n'");
  EXPECT_EQ(con.ReadCell(12, 34, false), 'x');
  EXPECT_EQ(con.CursorRow(), 14);
  EXPECT_EQ(con.CursorCol(), 1);
}

TEST_F(ChildRunTest, GlyphsAndColoursComeBackInPcTerms) {
  // The three octal bytes are UTF-8 for U+2592, the medium shade, which is 0xB1 in code page 437.
  // Bold yellow on blue becomes 0x1E: background 1, foreground 14. The last two bytes encode a
  // Cyrillic letter that the code page lacks, so a question mark stands in for it.
  RunCommand(con, "printf '\\033[1;1H\\033[1;33;44m\\342\\226\\222\\033[0m\\320\\226'");
  EXPECT_EQ(con.ReadCell(1, 1, false), 0xB1);
  EXPECT_EQ(con.ReadCell(1, 1, true), 0x1E);
  EXPECT_EQ(con.ReadCell(1, 2, false), '?');
  EXPECT_EQ(con.ReadCell(1, 2, true), 0x07);
}

TEST_F(ChildRunTest, ACommandThatCannotStartLeavesTheScreenAsItWas) {
  PaintProgramScreen();
  con.Locate(8, 8);
  Screen before = con.screen();
  // No descriptor left for the pseudo-terminal.
  int probe = dup(0);
  ASSERT_GE(probe, 0);
  close(probe);
  rlimit old{};
  getrlimit(RLIMIT_NOFILE, &old);
  rlimit lim = old;
  // dup returns the lowest free descriptor, so every number below probe is in use. With the soft
  // limit at that number no new descriptor can be opened, while those already open keep working.
  lim.rlim_cur = static_cast<rlim_t>(probe);
  setrlimit(RLIMIT_NOFILE, &lim);
  const CommandEnd end = RunCommand(con, "printf 'SHOULD NOT APPEAR'");
  // The limit is put back before the checks, as it applies to the whole test process and would
  // make later opens fail too.
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_FALSE(end.started);
  EXPECT_FALSE(end.Finished());
  EXPECT_NE(end.error.find("cannot start \"printf"), std::string::npos) << end.error;
  EXPECT_TRUE(con.screen().cells == before.cells);
  EXPECT_EQ(con.CursorRow(), 8);
  EXPECT_EQ(con.CursorCol(), 8);
}

TEST_F(ChildRunTest, AChildThatPrintsAMegabyteFinishesPromptly) {
  auto start = std::chrono::steady_clock::now();
  // The loop writes 100 times 10,000 bytes. Starting in column 1, that is exactly 12,500 rows of
  // 80, so the last x lands in row 25, column 80, and must stay there without a further scroll.
  // The closing escape homes the cursor, so DONE overwrites only the top left corner.
  RunCommand(con,
             "i=0; while [ $i -lt 100 ]; do head -c 10000 /dev/zero | tr '\\0' 'x'; i=$((i+1)); done;"
             " printf '\\033[HDONE'");
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 10.0);
  EXPECT_EQ(ScreenRow(1).substr(0, 4), "DONE");
  EXPECT_EQ(con.ReadCell(25, 80, false), 'x');
  EXPECT_GT(backend->presents, 0);  // shown while it ran
}

TEST_F(ChildRunTest, AlternateScreenIsShownAndLeftAgain) {
  PaintProgramScreen();
  con.Locate(4, 1);
  // The pause keeps the alternate screen up long enough to be presented; without it the switch
  // back could arrive before any frame had shown ALT. Leaving that screen must bring back both the
  // old cells and the cursor.
  RunCommand(con, "printf '\\033[?1049h\\033[H\\033[2JALT'; sleep 0.3; printf '\\033[?1049l'");
  EXPECT_TRUE(backend->EverShowed("ALT"));
  EXPECT_EQ(ScreenRow(1), std::string(kCols, '.'));
  EXPECT_EQ(ScreenRow(10).substr(19, 4), "KEEP");
  EXPECT_EQ(con.CursorRow(), 4);
  EXPECT_EQ(con.CursorCol(), 1);
}

TEST_F(ChildRunTest, ChildGetsItsTerminalAndEnvironment) {
  RunCommand(con,
             "stty -a > stty.txt; stty size > size.txt; printf '%s|%s' \"$TERM\" \"$ZOB_DRIVE_D\" > env.txt",
             {}, drives);
  std::string stty = testing::ReadFileText("stty.txt");
  EXPECT_NE(stty.find("erase = ^?"), std::string::npos) << stty;
  EXPECT_NE(stty.find("iutf8"), std::string::npos) << stty;
  // stty prints a flag that is off with a leading minus, and a search for the bare name also
  // matches that form. Only the two checks together prove that the flag is on; the same holds for
  // isig below.
  EXPECT_EQ(stty.find("-iutf8"), std::string::npos) << stty;
  EXPECT_NE(stty.find("isig"), std::string::npos) << stty;
  EXPECT_EQ(stty.find("-isig"), std::string::npos) << stty;
  EXPECT_EQ(testing::ReadFileText("size.txt"), "25 80\n");
  EXPECT_EQ(testing::ReadFileText("env.txt"), "xterm-256color|/tmp");
}

TEST_F(ChildRunTest, ChildInheritsNoDescriptorsAndDefaultSignals) {
  int leaked = open("leak.txt", O_WRONLY | O_CREAT, 0644);  // no close-on-exec
  ASSERT_GE(leaked, 0);
  struct sigaction ign {
  }, oldInt{};
  // An ignored signal stays ignored across exec, unlike one with a handler, and the blocked mask
  // is inherited as well. The child therefore starts with defaults only if the runner resets both.
  ign.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ign, &oldInt);
  sigset_t block, oldMask;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  sigprocmask(SIG_BLOCK, &block, &oldMask);
  // The shell's own status is read with builtins only: a command it forks
  // could catch it while it holds every signal around the fork.
  RunCommand(con,
             "ls -l /proc/$$/fd > fds.txt; while read -r l; do case $l in Sig[BI][lg][kn]:*) echo \"$l\";;"
             " esac; done < /proc/$$/status > sig.txt");
  // The mask, the SIGINT action and the descriptor belong to the test process, so they are
  // restored before any check.
  sigprocmask(SIG_SETMASK, &oldMask, nullptr);
  sigaction(SIGINT, &oldInt, nullptr);
  close(leaked);
  std::string fds = testing::ReadFileText("fds.txt");
  // This proves that the listing really shows the shell's descriptors; without it the absence of
  // leak.txt would mean nothing.
  EXPECT_NE(fds.find("/dev/pts/"), std::string::npos) << fds;
  EXPECT_EQ(fds.find("leak.txt"), std::string::npos) << fds;
  EXPECT_EQ(testing::ReadFileText("sig.txt"), "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

// Replies arrive as terminal input without a newline, so the child turns off line mode to read
// them and echo to keep them off the screen. The timeouts turn a missing reply into a failed check
// instead of a hang, and --foreground lets the reader use the terminal.
TEST_F(ChildRunTest, QueriesOfTheChildAreAnswered) {
  // Forty cursor reports are far more than a 64-byte reply buffer holds.
  RunCommand(
      con,
      "stty -icanon -echo min 1; printf '\\033[c'; timeout --foreground 3 head -c 7 | od -An -c > da.txt;"
      " printf '\\033[H'; i=0; while [ $i -lt 40 ]; do printf '\\033[6n'; i=$((i+1)); done;"
      " timeout --foreground 3 head -c 240 | tr -cd R | wc -c > dsr.txt");
  std::string da = testing::ReadFileText("da.txt");
  EXPECT_NE(da.find("033   [   ?"), std::string::npos) << da;
  EXPECT_NE(da.find("c"), std::string::npos) << da;
  // With the cursor at home each report is ESC[1;1R, 6 bytes, so 40 of them make the 240 bytes
  // read. Only the final R of each is kept and counted.
  EXPECT_EQ(std::stoi(testing::ReadFileText("dsr.txt")), 40);
}

// Each key is released to the child once the screen has shown its gate
// text, so that the child is ready for it.
class GatedBackend : public ShowingBackend {
 public:
  // Hands over at most one key per call and looks only at the front of the queue, so keys arrive
  // in the order added even when a later gate has already been shown.
  void Poll(int timeoutMs, std::vector<InputEvent>& out) override {
    if (!keys.empty() && EverShowed(keys.front().first)) {
      out.push_back(keys.front().second);
      keys.erase(keys.begin());
      return;
    }
    // While a key still waits for its gate this returns at once with no event, without using the
    // timeout.
    if (keys.empty()) ShowingBackend::Poll(timeoutMs, out);
  }
  // A key with a special value, such as Enter, carries no codepoint; a plain or control character
  // carries its own byte value.
  void Add(const std::string& gate, char typed, KeyInput::Special special = KeyInput::None) {
    InputEvent e;
    e.type = InputEvent::Key;
    e.key.pc = Key::Char(typed);
    e.key.special = special;
    if (special == KeyInput::None) e.key.codepoint = static_cast<uint8_t>(typed);
    keys.emplace_back(gate, e);
  }
  std::vector<std::pair<std::string, InputEvent>> keys;
};

// The shell reads "hi" up to Enter, then prints LOOP and spins. Byte 3 makes the terminal raise
// SIGINT, whose trap writes the file and exits; nothing else in the script ends the loop.
TEST_F(ChildRunTest, TypedKeysAndCtrlCReachTheChild) {
  auto gated = std::make_shared<GatedBackend>();
  con.Install(gated);
  gated->Add("READY", 'h');
  gated->Add("READY", 'i');
  gated->Add("READY", '\r', KeyInput::Enter);
  gated->Add("LOOP", '\x03');
  RunCommand(con,
             "trap 'echo interrupted > int.txt; exit 0' INT; printf READY; read line;"
             " printf '%s' \"$line\" > line.txt; printf LOOP; while :; do sleep 0.05; done");
  EXPECT_EQ(testing::ReadFileText("line.txt"), "hi");
  EXPECT_EQ(testing::ReadFileText("int.txt"), "interrupted\n");
  EXPECT_TRUE(gated->keys.empty());
}

TEST_F(ChildRunTest, BlankCommandDoesNothing) {
  PaintProgramScreen();
  Screen before = con.screen();
  RunCommand(con, "   ");
  EXPECT_TRUE(con.screen().cells == before.cells);
}

}  // namespace
}  // namespace zob

namespace zob {
namespace {

TEST_F(ChildRunTest, TimeLimitEndsACommandThatDoesNotEndAndItCountsAsSignalled) {
  con.Install(MakeHeadlessBackend());
  struct Case {
    const char* command;
    double limit;
    int signal;
    bool timedOut;
  };
  const Case cases[] = {
      {"true", 60, 0, false},
      {"printf 'Waiting'; sleep 30", 0.3, SIGTERM, true},
      // Ends by itself when told to: still ended by the limit.
      {"trap 'exit 0' TERM; while :; do sleep 0.05; done", 0.3, SIGTERM, true},
      // Ignores SIGTERM (once the shell has read the trap: the limit leaves it
      // time for that): SIGKILL after the grace time.
      {"trap '' TERM; while :; do sleep 0.05; done", 2, SIGKILL, true},
  };
  for (const Case& c : cases) {
    CommandLimits limits;
    limits.timeLimit = c.limit;
    // The grace time runs from SIGTERM to SIGKILL, so the command that ignores the first ends
    // about 0.2 seconds after its limit.
    limits.killGrace = 0.2;
    const CommandEnd end = RunCommand(con, c.command, limits);
    // The command with the TERM trap exits with status 0 and must still report SIGTERM, so this
    // value cannot come from the exit status alone.
    EXPECT_EQ(end.signal, c.signal) << c.command;
    EXPECT_EQ(end.timedOut, c.timedOut) << c.command;
  }
  // The other commands print nothing, so the text of the second case is still there after the last
  // one.
  EXPECT_EQ(ScreenRow(1).substr(0, 7), "Waiting");
}

// An emulator that does not come back from the child's output (here a hook
// that waits in its place) leaves the run its time limit and keyboard: the
// command is ended, counts as not finished, and the next one runs.
TEST_F(ChildRunTest, AnEmulatorThatNeverReturnsEndsTheCommandAndTheRunGoesOn) {
  con.Install(MakeHeadlessBackend());
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  CommandLimits limits;
  // The future is captured by copy, so the waiting hook does not depend on this test's local
  // variables. Output without STALL passes straight through.
  limits.emulation.beforeFeed = [released](std::string_view bytes) {
    if (bytes.find("STALL") != std::string_view::npos) released.wait();
  };
  limits.emulation.stallLimit = 0.5;
  const CommandEnd stuck = RunCommand(con, "printf STALL; sleep 60", limits);
  EXPECT_TRUE(stuck.screenStuck);
  EXPECT_EQ(stuck.signal, SIGTERM);
  // A stalled screen and an expired time limit are reported by separate flags, although both end
  // the command with SIGTERM.
  EXPECT_FALSE(stuck.timedOut);
  EXPECT_FALSE(stuck.Finished());
  EXPECT_NE(stuck.error.find("could not be followed"), std::string::npos) << stuck.error;

  // The hook of the first run is still blocked here, so this run must not need the thread that is
  // stuck in it.
  const CommandEnd next = RunCommand(con, "printf NEXT");
  EXPECT_TRUE(next.Finished());
  EXPECT_EQ(ScreenRow(1).substr(0, 4), "NEXT");
  release.set_value();  // the stuck thread may end now
}

}  // namespace
}  // namespace zob
