// Child programs in an emulated 80 x 25 terminal: the emulation alone
// (ChildScreen) and the whole run through a pseudo-terminal (RunCommand).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "app/child_runner.h"
#include "base/drive_map.h"
#include "child_term/child_screen.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/headless_backend.h"
#include "model/run_fixture.h"

namespace zob {
namespace {

using testing::TempCwd;

using ShowingBackend = testing::RecordingBackend;

std::string ScreenRow(int row) { return testing::RowText(row); }

// ---------------------------------------------------------------- emulation

Screen Filled(uint8_t ch, uint8_t attr) {
  Screen s;
  for (auto& c : s.cells) c = Cell{ch, attr};
  return s;
}

TEST(ChildScreen, StartsAsTheProgramsScreenAndGivesItBackUnchanged) {
  Screen start = Filled(' ', 0x1E);
  // every code page 437 code with a spread of attributes
  for (int i = 0; i < 256; ++i)
    start.cells[static_cast<size_t>(i)] = Cell{static_cast<uint8_t>(i), static_cast<uint8_t>(i)};
  ChildScreen cs(start, 7, 9);
  EXPECT_EQ(cs.CursorRow(), 7);
  EXPECT_EQ(cs.CursorCol(), 9);
  EXPECT_FALSE(cs.Dirty());
  for (int i = 1; i < 256; ++i) {
    Cell got = cs.CellAt(i / kCols, i % kCols);
    EXPECT_EQ(got.ch, i) << "code " << i;
    EXPECT_EQ(got.attr, i) << "attribute " << i;
  }
  Screen out = start;
  cs.CopyTo(out);  // nothing damaged: nothing changes
  EXPECT_TRUE(out.cells == start.cells);
}

TEST(ChildScreen, WritesAtTheCursorAndOnlyThereAreCellsCopied) {
  Screen start = Filled('.', 0x1E);
  ChildScreen cs(start, 3, 5);
  cs.Feed("AB");
  EXPECT_TRUE(cs.Dirty());
  Screen out = start;
  cs.CopyTo(out);
  EXPECT_EQ(out.at(3, 5), (Cell{'A', 0x07}));
  EXPECT_EQ(out.at(3, 6), (Cell{'B', 0x07}));
  EXPECT_EQ(out.at(3, 7), (Cell{'.', 0x1E}));
  EXPECT_EQ(out.at(3, 4), (Cell{'.', 0x1E}));
  EXPECT_EQ(cs.CursorCol(), 7);
  EXPECT_FALSE(cs.Dirty());
}

TEST(ChildScreen, CharactersBecomeCodePage437) {
  struct Case {
    const char* bytes;
    uint8_t want;
  } cases[] = {
      {"A", 'A'},
      {"\xe2\x96\x91", 0xB0},          // light shade
      {"\xc3\x9f", 0xE1},              // sharp s, the PC's beta
      {"\xc2\xb5", 0xE6},              // micro sign for mu
      {"\xe2\x98\xba", 0x01},          // smiling face
      {"\x1b(0q\x1b(B", 0xC4},         // DEC line drawing: horizontal line
      {"\x1b(0x\x1b(B", 0xB3},         // DEC line drawing: vertical line
      {" ", ' '},                      // a blank is 32
      {"\xd0\x96", '?'},               // Cyrillic zhe: no glyph
      {"\xe4\xb8\x80", '?'},           // a wide character
  };
  for (const auto& c : cases) {
    ChildScreen cs(Filled(' ', 7), 1, 1);
    cs.Feed(c.bytes);
    EXPECT_EQ(cs.CellAt(0, 0).ch, c.want) << c.bytes;
  }
}

TEST(ChildScreen, ColoursBecomeTheNearestPcColours) {
  struct Case {
    const char* sgr;
    uint8_t want;
  } cases[] = {
      {"0", 0x07},                  // default: light grey on black
      {"31", 0x04},                 // red
      {"34", 0x01},                 // blue
      {"33;46", 0x36},              // brown on cyan
      {"1;31", 0x0C},               // bold red is bright red
      {"1", 0x0F},                  // bold default is white
      {"91", 0x0C},                 // bright red
      {"104", 0x17},                // bright blue background: blue
      {"38;5;196", 0x04},           // 256 colours: pure red
      {"38;5;203", 0x0C},           // 256 colours: light red
      {"38;5;21;48;5;28", 0x21},    // blue on green
      {"38;5;240", 0x08},           // grey ramp
      {"38;2;0;0;170", 0x01},       // true colour
      {"38;2;255;255;80", 0x0E},    // yellow
      {"7", 0x70},                  // reverse
      {"5", 0x87},                  // blink
      {"37;44;7", 0x71},            // reversed light grey on blue
  };
  for (const auto& c : cases) {
    ChildScreen cs(Filled(' ', 0x1E), 1, 1);
    cs.Feed(std::string("\x1b[") + c.sgr + "mX");
    EXPECT_EQ(cs.CellAt(0, 0).attr, c.want) << "SGR " << c.sgr;
  }
}

TEST(ChildScreen, KeysAreEncodedForTheChildsModes) {
  auto key = [](KeyInput::Special s, uint32_t cp = 0, bool ctrl = false, bool alt = false,
                bool shift = false, int fn = 0) {
    KeyInput k;
    k.special = s;
    k.codepoint = cp;
    k.ctrl = ctrl;
    k.alt = alt;
    k.shift = shift;
    k.function = fn;
    return k;
  };
  struct Case {
    const char* setup;  // what the child printed first
    KeyInput key;
    std::string want;
  } cases[] = {
      {"", key(KeyInput::Up), "\x1b[A"},
      {"\x1b[?1h", key(KeyInput::Up), "\x1bOA"},  // cursor-key mode
      {"", key(KeyInput::Enter), "\r"},
      {"", key(KeyInput::Backspace), "\x7f"},
      {"", key(KeyInput::Tab, 0, false, false, true), "\x1b[Z"},
      {"", key(KeyInput::Function, 0, false, false, false, 1), "\x1bOP"},
      {"", key(KeyInput::Function, 0, false, false, false, 5), "\x1b[15~"},
      {"", key(KeyInput::Delete), "\x1b[3~"},
      {"", key(KeyInput::None, 'a'), "a"},
      {"", key(KeyInput::None, 0xE9), "\xc3\xa9"},
      {"", key(KeyInput::None, 'x', false, true), "\x1bx"},
      {"", key(KeyInput::None, 'c', true), "\x03"},
      {"", key(KeyInput::None, 'C', true), "\x03"},  // never a CSI u sequence
      {"", key(KeyInput::None, 'M', true), "\r"},
      {"", key(KeyInput::None, 'i', true), "\t"},
      {"", key(KeyInput::None, '[', true), "\x1b"},
      {"", key(KeyInput::None, 3), "\x03"},           // a control character as typed
  };
  for (const auto& c : cases) {
    ChildScreen cs(Filled(' ', 7), 1, 1);
    std::string sent;
    cs.SetSink([&sent](std::string_view s) { sent.append(s); });
    cs.Feed(c.setup);
    cs.Key(c.key);
    EXPECT_EQ(sent, c.want) << "case " << (&c - cases);
  }
}

TEST(ChildScreen, MouseGoesToTheChildOnlyWhenItAskedForIt) {
  ChildScreen cs(Filled(' ', 7), 1, 1);
  std::string sent;
  cs.SetSink([&sent](std::string_view s) { sent.append(s); });
  MouseInput press;
  press.x = 4;
  press.y = 2;
  press.kind = MouseInput::Press;
  cs.Mouse(press);
  EXPECT_EQ(sent, "");
  cs.Feed("\x1b[?1000h\x1b[?1006h");
  EXPECT_TRUE(cs.MouseWanted());
  cs.Mouse(press);
  EXPECT_EQ(sent, "\x1b[<0;5;3M");
  cs.Feed("\x1b[?1000l");
  sent.clear();
  cs.Mouse(press);
  EXPECT_EQ(sent, "");
}

TEST(ChildScreen, RepliesToQueriesAreNotCutShort) {
  ChildScreen cs(Filled(' ', 7), 1, 1);
  std::string sent;
  cs.SetSink([&sent](std::string_view s) { sent.append(s); });
  std::string queries;
  for (int i = 0; i < 40; ++i) queries += "\x1b[6n";
  cs.Feed(queries);
  std::string one = "\x1b[1;1R";
  std::string all;
  for (int i = 0; i < 40; ++i) all += one;
  EXPECT_EQ(sent, all);
}

// Lines that scroll away are skipped for plain text: the cells and the
// cursor after each call must be what drawing every line gives.
TEST(ChildScreen, SkippingScrolledLinesChangesNothing) {
  std::mt19937 gen(11);
  auto pick = [&gen](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
  auto line = [&](std::string& out) {
    int len = pick(4) == 0 ? pick(200) : pick(82);  // some wrap, some fill the row exactly
    for (int i = 0; i < len; ++i) out += static_cast<char>('!' + pick(90));
    int end = pick(10);
    out += end == 0 ? "\n" : end == 1 ? "\r" : end == 2 ? "" : "\r\n";  // bare LF and CR too
  };
  for (int trial = 0; trial < 40; ++trial) {
    Screen start = Filled('.', 0x1E);
    int row = 1 + pick(kRows), col = 1 + pick(kCols);
    ChildScreen fast(start, row, col), slow(start, row, col);
    slow.SetSkipScrolledLines(false);
    for (int call = 0; call < 12; ++call) {
      std::string chunk;
      int lines = pick(3) == 0 ? pick(5) : 20 + pick(200);
      for (int i = 0; i < lines; ++i) line(chunk);
      if (trial % 4 == 3 && call == 6) chunk += "\x1b[5;10r\x1b[10;1H";  // a scroll region
      if (trial % 4 == 2 && call == 6) chunk += "\x1b[4h";  // insert mode
      fast.Feed(chunk);
      slow.Feed(chunk);
      for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
          ASSERT_EQ(fast.CellAt(r, c), slow.CellAt(r, c))
              << "trial " << trial << " call " << call << " at " << r << "," << c;
      ASSERT_EQ(fast.CursorRow(), slow.CursorRow()) << trial << " " << call;
      ASSERT_EQ(fast.CursorCol(), slow.CursorCol()) << trial << " " << call;
    }
  }
}

TEST(NearestPcColour, PicksByDistanceAndKeepsBackgroundsDark) {
  EXPECT_EQ(NearestPcColour(0, 0, 0, true), 0);
  EXPECT_EQ(NearestPcColour(250, 250, 250, true), 15);
  EXPECT_EQ(NearestPcColour(250, 250, 250, false), 7);
  EXPECT_EQ(NearestPcColour(160, 80, 10, true), 6);
}

// ------------------------------------------------------------ whole runs

class ChildRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = std::make_shared<ShowingBackend>();
    InstallBackend(backend);
    DriveMap map;
    map.dirs['C'] = cwd.dir();
    map.dirs['D'] = "/tmp";
    SetDriveMap(map);
  }
  void TearDown() override { SetDriveMap(DriveMap{}); }

  void PaintProgramScreen() {
    for (int r = 1; r <= kRows; ++r) FastPrint(std::string(kCols, '.'), r, 1, 0x1E);
    FastPrint("KEEP", 10, 20, 0x4F);
  }

  TempCwd cwd;
  std::shared_ptr<ShowingBackend> backend;
};

TEST_F(ChildRunTest, ChildWritesOverTheProgramsScreenAtItsCursor) {
  PaintProgramScreen();
  Locate(5, 3);
  RunCommand("printf 'AB'");
  EXPECT_EQ(ReadCell(5, 3, false), 'A');
  EXPECT_EQ(ReadCell(5, 4, false), 'B');
  EXPECT_EQ(ReadCell(5, 3, true), 0x07);
  EXPECT_EQ(ReadCell(5, 5, false), '.');
  EXPECT_EQ(ReadCell(5, 5, true), 0x1E);
  EXPECT_EQ(ScreenRow(10).substr(19, 4), "KEEP");
  EXPECT_EQ(ReadCell(10, 20, true), 0x4F);
  EXPECT_EQ(CursorRow(), 5);
  EXPECT_EQ(CursorCol(), 5);
}

TEST_F(ChildRunTest, CursorStaysWhereTheChildLeftIt) {
  RunCommand("printf '\\033[12;34Hx\\n\\n'");
  EXPECT_EQ(ReadCell(12, 34, false), 'x');
  EXPECT_EQ(CursorRow(), 14);
  EXPECT_EQ(CursorCol(), 1);
}

TEST_F(ChildRunTest, GlyphsAndColoursComeBackInPcTerms) {
  RunCommand("printf '\\033[1;1H\\033[1;33;44m\\342\\226\\222\\033[0m\\320\\226'");
  EXPECT_EQ(ReadCell(1, 1, false), 0xB1);
  EXPECT_EQ(ReadCell(1, 1, true), 0x1E);
  EXPECT_EQ(ReadCell(1, 2, false), '?');
  EXPECT_EQ(ReadCell(1, 2, true), 0x07);
}

TEST_F(ChildRunTest, ACommandThatCannotStartLeavesTheScreenAsItWas) {
  PaintProgramScreen();
  Locate(8, 8);
  Screen before = TheScreen();
  (void)DriveEnvironment();
  // No descriptor left for the pseudo-terminal.
  int probe = dup(0);
  ASSERT_GE(probe, 0);
  close(probe);
  rlimit old{};
  getrlimit(RLIMIT_NOFILE, &old);
  rlimit lim = old;
  lim.rlim_cur = static_cast<rlim_t>(probe);
  setrlimit(RLIMIT_NOFILE, &lim);
  RunCommand("printf 'SHOULD NOT APPEAR'");
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_TRUE(TheScreen().cells == before.cells);
  EXPECT_EQ(CursorRow(), 8);
  EXPECT_EQ(CursorCol(), 8);
}

TEST_F(ChildRunTest, AChildThatPrintsAMegabyteFinishesPromptly) {
  auto start = std::chrono::steady_clock::now();
  RunCommand("i=0; while [ $i -lt 100 ]; do head -c 10000 /dev/zero | tr '\\0' 'x'; i=$((i+1)); done;"
             " printf '\\033[HDONE'");
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 10.0);
  EXPECT_EQ(ScreenRow(1).substr(0, 4), "DONE");
  EXPECT_EQ(ReadCell(25, 80, false), 'x');
  EXPECT_GT(backend->presents, 0);  // shown while it ran
}

TEST_F(ChildRunTest, AlternateScreenIsShownAndLeftAgain) {
  PaintProgramScreen();
  Locate(4, 1);
  RunCommand("printf '\\033[?1049h\\033[H\\033[2JALT'; sleep 0.3; printf '\\033[?1049l'");
  EXPECT_TRUE(backend->EverShowed("ALT"));
  EXPECT_EQ(ScreenRow(1), std::string(kCols, '.'));
  EXPECT_EQ(ScreenRow(10).substr(19, 4), "KEEP");
  EXPECT_EQ(CursorRow(), 4);
  EXPECT_EQ(CursorCol(), 1);
}

TEST_F(ChildRunTest, ChildGetsItsTerminalAndEnvironment) {
  RunCommand("stty -a > stty.txt; stty size > size.txt; printf '%s|%s' \"$TERM\" \"$ZOB_DRIVE_D\" > env.txt");
  std::string stty = testing::ReadFileText("stty.txt");
  EXPECT_NE(stty.find("erase = ^?"), std::string::npos) << stty;
  EXPECT_NE(stty.find("iutf8"), std::string::npos) << stty;
  EXPECT_EQ(stty.find("-iutf8"), std::string::npos) << stty;
  EXPECT_NE(stty.find("isig"), std::string::npos) << stty;
  EXPECT_EQ(stty.find("-isig"), std::string::npos) << stty;
  EXPECT_EQ(testing::ReadFileText("size.txt"), "25 80\n");
  EXPECT_EQ(testing::ReadFileText("env.txt"), "xterm-256color|/tmp");
}

TEST_F(ChildRunTest, ChildInheritsNoDescriptorsAndDefaultSignals) {
  int leaked = open("leak.txt", O_WRONLY | O_CREAT, 0644);  // no close-on-exec
  ASSERT_GE(leaked, 0);
  struct sigaction ign {}, oldInt{};
  ign.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ign, &oldInt);
  sigset_t block, oldMask;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  sigprocmask(SIG_BLOCK, &block, &oldMask);
  // The shell's own status is read with builtins only: a command it forks
  // could catch it while it holds every signal around the fork.
  RunCommand(
      "ls -l /proc/$$/fd > fds.txt; while read -r l; do case $l in Sig[BI][lg][kn]:*) echo \"$l\";;"
      " esac; done < /proc/$$/status > sig.txt");
  sigprocmask(SIG_SETMASK, &oldMask, nullptr);
  sigaction(SIGINT, &oldInt, nullptr);
  close(leaked);
  std::string fds = testing::ReadFileText("fds.txt");
  EXPECT_NE(fds.find("/dev/pts/"), std::string::npos) << fds;
  EXPECT_EQ(fds.find("leak.txt"), std::string::npos) << fds;
  EXPECT_EQ(testing::ReadFileText("sig.txt"),
            "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

TEST_F(ChildRunTest, QueriesOfTheChildAreAnswered) {
  // Forty cursor reports are far more than a 64-byte reply buffer holds.
  RunCommand(
      "stty -icanon -echo min 1; printf '\\033[c'; timeout --foreground 3 head -c 7 | od -An -c > da.txt;"
      " printf '\\033[H'; i=0; while [ $i -lt 40 ]; do printf '\\033[6n'; i=$((i+1)); done;"
      " timeout --foreground 3 head -c 240 | tr -cd R | wc -c > dsr.txt");
  std::string da = testing::ReadFileText("da.txt");
  EXPECT_NE(da.find("033   [   ?"), std::string::npos) << da;
  EXPECT_NE(da.find("c"), std::string::npos) << da;
  EXPECT_EQ(std::stoi(testing::ReadFileText("dsr.txt")), 40);
}

// Each key is released to the child once the screen has shown its gate
// text, so that the child is ready for it.
class GatedBackend : public ShowingBackend {
 public:
  void Poll(int timeoutMs, std::vector<InputEvent>& out) override {
    if (!keys.empty() && EverShowed(keys.front().first)) {
      out.push_back(keys.front().second);
      keys.erase(keys.begin());
      return;
    }
    if (keys.empty()) ShowingBackend::Poll(timeoutMs, out);
  }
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

TEST_F(ChildRunTest, TypedKeysAndCtrlCReachTheChild) {
  auto gated = std::make_shared<GatedBackend>();
  InstallBackend(gated);
  gated->Add("READY", 'h');
  gated->Add("READY", 'i');
  gated->Add("READY", '\r', KeyInput::Enter);
  gated->Add("LOOP", '\x03');
  RunCommand(
      "trap 'echo interrupted > int.txt; exit 0' INT; printf READY; read line;"
      " printf '%s' \"$line\" > line.txt; printf LOOP; while :; do sleep 0.05; done");
  EXPECT_EQ(testing::ReadFileText("line.txt"), "hi");
  EXPECT_EQ(testing::ReadFileText("int.txt"), "interrupted\n");
  EXPECT_TRUE(gated->keys.empty());
}

TEST_F(ChildRunTest, BlankCommandDoesNothing) {
  PaintProgramScreen();
  Screen before = TheScreen();
  RunCommand("   ");
  EXPECT_TRUE(TheScreen().cells == before.cells);
}

}  // namespace
}  // namespace zob

namespace zob {
namespace {

TEST_F(ChildRunTest, TimeLimitEndsACommandThatDoesNotEndAndItCountsAsSignalled) {
  InstallBackend(MakeHeadlessBackend());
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
    SetCommandTimeLimit(c.limit);
    RunCommand(c.command);
    EXPECT_EQ(LastCommandSignal(), c.signal) << c.command;
    EXPECT_EQ(LastCommandTimedOut(), c.timedOut) << c.command;
  }
  SetCommandTimeLimit(0);
  EXPECT_EQ(ScreenRow(1).substr(0, 7), "Waiting");
}

}  // namespace
}  // namespace zob
