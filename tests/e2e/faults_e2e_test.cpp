// Signals, a closed terminal and badly behaved tape programs, through the
// real program: whatever happens, the terminal is given back, no tape
// program is left running, the history is only written after a finished
// run, and the exit code says what happened.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"

namespace zobtest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kFixtures = std::string(ZOB_SOURCE_DIR) + "/tests/fixtures/tape/";
const std::string kTape = "sh " + kFixtures + "tape.sh";
const std::string kNever = "Never      ";
// Three sets; set 2 made last, set 3 verified: set 3 is offered, set 2 is
// due, so a run of set 3 has no verification.
const std::string kNotDue = "03-01-2026X\r\n03-02-2026*\r\n02-27-2026V\r\n" + kNever + "\r\n" + kNever +
                            "\r\n" + kNever + "\r\n" + kNever + "\r\n" + kNever + "\r\n";
// Set 2 made last, nothing verified: set 3 is offered and due.
const std::string kDue = "03-01-2026X\r\n03-02-2026*\r\n" + kNever + "\r\n" + kNever + "\r\n" + kNever +
                         "\r\n" + kNever + "\r\n" + kNever + "\r\n" + kNever + "\r\n";

// A command file whose back-up command is `backup`.
std::string CommandFile(const std::string& backup) {
  return "TAPESW   Fixture Tape\r\n"
         "* fixture tape software\r\n" +
         kTape + " verify %d\r\n" + "unused\r\nunused\r\n" + kTape + " check\r\n" + backup + "\r\n" + backup +
         "\r\n" + backup + "\r\n" + backup + "\r\n";
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The terminal as zob left it: everything after the last time it took the
// alternate screen must give it back, turn the mouse off and show the cursor.
void ExpectTerminalGivenBack(const std::string& output) {
  // The last take is the one that counts: a give-back that came before it must not satisfy the
  // checks. Without a match substr would throw, hence the ASSERT.
  const size_t took = output.rfind("\x1b[?1049h");
  ASSERT_NE(took, std::string::npos) << "zob never took the terminal";
  const std::string after = output.substr(took);
  EXPECT_TRUE(Contains(after, "\x1b[?1049l")) << "alternate screen not left";
  EXPECT_TRUE(Contains(after, "\x1b[?1002l")) << "mouse reports not turned off";
  EXPECT_TRUE(Contains(after, "\x1b[?1006l")) << "mouse report format not reset";
  EXPECT_TRUE(Contains(after, "\x1b[?25h")) << "cursor not shown";
}

// A process is gone once it cannot be signalled or has ended and waits
// only to be reaped.
bool Gone(pid_t pid) {
  // Signal 0 delivers nothing and just probes the process. Any error but ESRCH, such as EPERM,
  // means that it still exists.
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The program name stands in parentheses and may itself hold blanks or a parenthesis, so the
  // last one is looked for; the state letter is two places on. In "123 (sh) Z 1" the parenthesis
  // is at 7 and the Z at 9.
  const size_t paren = line.rfind(')');
  // If the process vanished after the probe, the line is empty and the answer is false; GoneWithin
  // asks again and then gets ESRCH.
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z';
}

bool GoneWithin(pid_t pid, int ms) {
  const auto start = Clock::now();
  // The state is tested before the clock, so a process that has already ended passes even with a
  // limit of 0.
  while (!Gone(pid)) {
    if (Clock::now() - start > std::chrono::milliseconds(ms)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Waits for a file holding a process id; 0 when none came.
pid_t PidFrom(const std::string& path, int timeoutMs, Pty* pty = nullptr) {
  const auto start = Clock::now();
  for (;;) {
    std::ifstream in(path);
    long pid = 0;
    if (in >> pid && pid > 0) return static_cast<pid_t>(pid);
    if (Clock::now() - start >= std::chrono::milliseconds(timeoutMs)) return 0;
    if (pty != nullptr)
      pty->Pump(20);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

class Faults : public ::testing::Test {
 protected:
  // Sets up a run that can finish: one drive, a well-behaved tape program and a history that asks
  // for no verification. Tests replace the command or the history before they start zob.
  void SetUp() override {
    dir = MakeTempDir("zob-faults");
    fs::create_directories(dir + "/drives/c");
    WriteFile(dir + "/drives.map", "C: drives/c\n");
    Backup(kTape + " backup %s %d");
    WriteFile(Path("LastArc.dt"), kNotDue);
  }
  void TearDown() override {
    // nothing a test started may outlive it
    for (const char* f : {"child.pid", "helper.pid"}) {
      std::ifstream in(Path(f));
      long pid = 0;
      // SIGKILL, since a hanging tape program may ignore gentler signals. This also runs after a
      // failed assertion, when zob may not have stopped its child.
      if (in >> pid && pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
    // Comes last because the process id files read above are in this directory.
    fs::remove_all(dir);
  }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  void Backup(const std::string& command) { WriteFile(Path("ZOB.CMD"), CommandFile(command)); }
  Options Opts() const {
    Options o;
    o.args = {"3"};
    o.cwd = dir;
    o.env = {"ZOB_DRIVES=" + Path("drives.map")};
    return o;
  }
  // A failed ASSERT leaves just this helper, not the calling test; the failure is recorded all the
  // same.
  static void MainScreen(Pty& pty) {
    ASSERT_TRUE(pty.WaitForTextAt(2, 33, "Cancel")) << pty.ScreenText();
    ASSERT_TRUE(pty.WaitForText("Date Made")) << pty.ScreenText();
    pty.Settle();
  }
  // Takes the results window and the exit reminder with Enter; the exit code.
  static int FinishRun(Pty& pty) {
    // EXPECT is used here because ASSERT returns without a value and cannot stand in a function
    // that returns the exit code.
    EXPECT_TRUE(pty.WaitForText("Total time:", 10000)) << pty.ScreenText();
    pty.Settle();
    pty.Send("\r");
    EXPECT_TRUE(pty.WaitForText("back-up your information regularly.")) << pty.ScreenText();
    pty.Settle();
    pty.Send("\r");
    return pty.WaitExit();
  }
  std::string dir;
};

// ---------------------------------------------------------------------------
// A signal in every phase.

enum class Phase { MainScreen, SetUp, MessageBox, Results, ChildRuns };

// One test per phase and signal; the name becomes part of the test's name, so it must be a plain
// word.
struct SignalCase {
  Phase phase;
  int signal;
  const char* name;
};
// GoogleTest finds this by argument lookup and prints it in place of the raw bytes of the struct.
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name << " signal " << c.signal; }

class SignalInPhase : public Faults, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalInPhase, GivesTheTerminalBackStopsTheChildAndWritesNoHistory) {
  const SignalCase c = GetParam();
  if (c.phase == Phase::MessageBox) WriteFile(Path("LastArc.dt"), kDue);
  if (c.phase == Phase::ChildRuns) Backup("sh " + kFixtures + "hang.sh group");
  const std::string history = ReadFile(Path("LastArc.dt"));

  Pty pty(Opts());
  MainScreen(pty);
  pid_t child = 0, helper = 0;
  switch (c.phase) {
    case Phase::MainScreen: break;
    case Phase::SetUp:
      pty.Send("s");
      ASSERT_TRUE(pty.WaitForText("ZOB Set-up")) << pty.ScreenText();
      break;
    case Phase::MessageBox:
      pty.Send("g");
      ASSERT_TRUE(pty.WaitForText("Insert Tape #1", 10000)) << pty.ScreenText();
      break;
    case Phase::Results:
      pty.Send("g");
      ASSERT_TRUE(pty.WaitForText("Total time:", 10000)) << pty.ScreenText();
      break;
    case Phase::ChildRuns:
      pty.Send("g");
      ASSERT_TRUE(pty.WaitForText("Waiting forever", 10000)) << pty.ScreenText();
      child = PidFrom(Path("child.pid"), 5000, &pty);
      helper = PidFrom(Path("helper.pid"), 5000, &pty);
      ASSERT_GT(child, 0);
      ASSERT_GT(helper, 0);
      break;
  }
  pty.Settle();
  ASSERT_EQ(::kill(pty.Pid(), c.signal), 0);
  EXPECT_EQ(pty.WaitExit(), 128 + c.signal);
  ExpectTerminalGivenBack(pty.Output());
  EXPECT_EQ(ReadFile(Path("LastArc.dt")), history);
  if (child > 0) {
    EXPECT_TRUE(GoneWithin(child, 3000)) << "the tape program still runs";
    EXPECT_TRUE(GoneWithin(helper, 3000)) << "the tape program's helper still runs";
  }
}

// Five phases by three signals make 15 cases.
std::vector<SignalCase> SignalCases() {
  std::vector<SignalCase> cases;
  const std::pair<Phase, const char*> phases[] = {{Phase::MainScreen, "MainScreen"},
                                                  {Phase::SetUp, "SetUp"},
                                                  {Phase::MessageBox, "MessageBox"},
                                                  {Phase::Results, "Results"},
                                                  {Phase::ChildRuns, "ChildRuns"}};
  for (const auto& [phase, name] : phases)
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) cases.push_back({phase, sig, name});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, SignalInPhase, ::testing::ValuesIn(SignalCases()),
                         [](const ::testing::TestParamInfo<SignalCase>& param) {
                           // Names such as MainScreen_INT are unique and hold just letters and an
                           // underscore, as GoogleTest requires.
                           return std::string(param.param.name) + "_" +
                                  (param.param.signal == SIGINT    ? "INT"
                                   : param.param.signal == SIGTERM ? "TERM"
                                                                   : "HUP");
                         });

// ---------------------------------------------------------------------------
// zob on a bare pseudo-terminal, for what the harness keeps to itself: the
// terminal's modes, and closing the terminal.

class BareTerminal {
 public:
  BareTerminal(const std::string& dir, const std::string& drives) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      ::setenv("TERM", "xterm-256color", 1);
      ::setenv("ZOB_QUIET", "1", 1);
      ::setenv("ZOB_DRIVES", drives.c_str(), 1);
      ::execl(ZOB_BINARY, ZOB_BINARY, "3", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (pid_ > 0) ::tcgetattr(master_, &before_);
  }
  ~BareTerminal() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    Close();
  }
  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  const termios& Before() const { return before_; }
  int Master() const { return master_; }
  // Reads what zob shows (so that it never blocks on a full terminal).
  void Pump(int ms) {
    pollfd p{master_, POLLIN, 0};
    if (master_ >= 0 && ::poll(&p, 1, ms) > 0) {
      char buf[4096];
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n > 0) seen_.append(buf, static_cast<size_t>(n));
    }
  }
  bool WaitFor(const std::string& text, int ms = 10000) {
    const auto start = Clock::now();
    while (!Contains(seen_, text) && Clock::now() - start < std::chrono::milliseconds(ms)) Pump(20);
    return Contains(seen_, text);
  }
  void Send(const std::string& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void Close() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  // The exit code (128 + n for signal n), or -1 when it did not end in time.
  int WaitExit(int ms = 5000) {
    const auto start = Clock::now();
    int status = 0;
    for (;;) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) break;
      if (Clock::now() - start > std::chrono::milliseconds(ms)) return -1;
      if (master_ >= 0)
        Pump(10);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  const std::string& Seen() const { return seen_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  // Set once waitpid has reaped the process; from then on pid_ must not be used for signals.
  bool ended_ = false;
  termios before_{};
  std::string seen_;
};

// Starts the run and waits until the never-ending tape program runs.
void StartEndlessChild(BareTerminal& zob, const std::string& dir, pid_t& child, pid_t& helper) {
  ASSERT_TRUE(zob.WaitFor("Date Made"));
  // Up to 200 ms of reading lets the main screen be finished before the key is sent.
  for (int i = 0; i < 10; ++i) zob.Pump(20);
  zob.Send("g");
  const auto start = Clock::now();
  while ((child == 0 || helper == 0) && Clock::now() - start < std::chrono::seconds(10)) {
    // The loop does the reading itself and asks for each file once per round, so zob's output is
    // drained until both ids are there.
    zob.Pump(20);
    child = PidFrom(dir + "/child.pid", 0);
    helper = PidFrom(dir + "/helper.pid", 0);
  }
  // On failure the last 2000 bytes of output are shown, enough to see where the run stood.
  ASSERT_GT(child, 0) << zob.Seen().substr(zob.Seen().size() > 2000 ? zob.Seen().size() - 2000 : 0);
  ASSERT_GT(helper, 0);
}

TEST_F(Faults, ClosingTheTerminalEndsZobAndTheChild) {
  Backup("sh " + kFixtures + "hang.sh group");
  const std::string history = ReadFile(Path("LastArc.dt"));
  for (bool childRuns : {false, true}) {
    SCOPED_TRACE(childRuns ? "while a child runs" : "on the main screen");
    BareTerminal zob(dir, Path("drives.map"));
    ASSERT_TRUE(zob.Started());
    ASSERT_TRUE(zob.WaitFor("Date Made"));
    pid_t child = 0, helper = 0;
    if (childRuns) StartEndlessChild(zob, dir, child, helper);
    // An ASSERT that failed in StartEndlessChild ended that function alone, so the test has to
    // stop here itself.
    if (HasFatalFailure()) return;

    // With the master side gone, the kernel hangs up the terminal; no signal is sent by hand.
    zob.Close();
    EXPECT_EQ(zob.WaitExit(), 128 + SIGHUP) << "zob did not end with its terminal";
    if (childRuns) {
      EXPECT_TRUE(GoneWithin(child, 3000)) << "the tape program still runs";
      EXPECT_TRUE(GoneWithin(helper, 3000)) << "the tape program's helper still runs";
    }
    EXPECT_EQ(ReadFile(Path("LastArc.dt")), history);
  }
}

TEST_F(Faults, TerminalModesComeBackAfterASignal) {
  Backup("sh " + kFixtures + "hang.sh group");
  for (bool childRuns : {false, true}) {
    SCOPED_TRACE(childRuns ? "while a child runs" : "on the main screen");
    // An id left by an earlier round must not be taken for the new tape program.
    fs::remove(Path("child.pid"));
    fs::remove(Path("helper.pid"));
    BareTerminal zob(dir, Path("drives.map"));
    ASSERT_TRUE(zob.Started());
    ASSERT_TRUE(zob.WaitFor("Date Made"));
    pid_t child = 0, helper = 0;
    if (childRuns) StartEndlessChild(zob, dir, child, helper);
    if (HasFatalFailure()) return;
    termios during{};
    ASSERT_EQ(::tcgetattr(zob.Master(), &during), 0);
    // Proves that the modes were changed at all; otherwise the comparison after the signal would
    // pass for a zob that never touched them.
    EXPECT_EQ(during.c_lflag & ICANON, 0u) << "zob never took the terminal";

    ASSERT_EQ(::kill(zob.Pid(), SIGTERM), 0);
    EXPECT_EQ(zob.WaitExit(), 128 + SIGTERM);
    termios after{};
    // The master side is still open, so the modes can be read although zob has ended.
    ASSERT_EQ(::tcgetattr(zob.Master(), &after), 0);
    const termios& before = zob.Before();
    // These are the flags that matter to a shell: echo, line editing, signal keys and extended
    // input. Other bits are not compared.
    const tcflag_t local = ECHO | ECHOE | ICANON | ISIG | IEXTEN;
    EXPECT_EQ(after.c_lflag & local, before.c_lflag & local);
    EXPECT_EQ(after.c_iflag & (ICRNL | IXON), before.c_iflag & (ICRNL | IXON));
    EXPECT_EQ(after.c_oflag & OPOST, before.c_oflag & OPOST);
    ExpectTerminalGivenBack(zob.Seen());
    if (childRuns) {
      EXPECT_TRUE(GoneWithin(child, 3000));
      EXPECT_TRUE(GoneWithin(helper, 3000));
    }
  }
}

// ---------------------------------------------------------------------------
// Tape programs that misbehave.

TEST_F(Faults, CtrlCFromTheKeyboardEndsATapeProgramThatNeverEnds) {
  // Without the group argument no helper is waited for; the script's own id is enough.
  Backup("sh " + kFixtures + "hang.sh");
  Pty pty(Opts());
  MainScreen(pty);
  pty.Send("g");
  ASSERT_TRUE(pty.WaitForText("Waiting forever", 10000)) << pty.ScreenText();
  const pid_t child = PidFrom(Path("child.pid"), 5000, &pty);
  ASSERT_GT(child, 0);
  const std::string history = ReadFile(Path("LastArc.dt"));
  // Typed as a key on the terminal, not sent with kill, so zob itself goes on running.
  pty.Send("\x03");
  // The tape program is gone and the run goes on to its results: a back-up
  // that was broken off, so nothing is recorded.
  EXPECT_TRUE(GoneWithin(child, 5000));
  ASSERT_TRUE(pty.WaitForText("Total time:", 10000)) << pty.ScreenText();
  pty.Settle();
  EXPECT_TRUE(Contains(pty.RowText(5), "Back-up Cancelled")) << pty.ScreenText();
  EXPECT_TRUE(Contains(pty.ScreenText(), "Cancelled by operator.")) << pty.ScreenText();
  // A run that was broken off ends with 0, whereas the completed ones in LeavesTheProgramInOrder
  // end with 3.
  EXPECT_EQ(FinishRun(pty), 0);
  EXPECT_EQ(ReadFile(Path("LastArc.dt")), history);
  ExpectTerminalGivenBack(pty.Output());
}

struct Misbehaviour {
  const char* name;
  // Split by the shell into the kind of misbehaviour and, for Garbage, the file to show.
  std::string command;  // after the fixture's path
};
void PrintTo(const Misbehaviour& m, std::ostream* os) { *os << m.name; }

class MisbehavingChild : public Faults, public ::testing::WithParamInterface<Misbehaviour> {};

TEST_P(MisbehavingChild, LeavesTheProgramInOrder) {
  // bytes of every value, escape sequences cut short among them
  std::mt19937 gen(2026);
  std::string garbage(64 * 1024, '\0');
  // The generator has a fixed seed, so the same 65536 bytes come on each run and a failure can be
  // repeated.
  for (char& ch : garbage) ch = static_cast<char>(gen() % 256);
  // The Garbage case names this file without a path, so it has to be in zob's current directory.
  WriteFile(Path("garbage.bin"), garbage);
  Backup("sh " + kFixtures + "misbehave.sh " + GetParam().command);

  Pty pty(Opts());
  MainScreen(pty);
  pty.Send("g");
  ASSERT_TRUE(pty.WaitForText("Total time:", 10000)) << pty.ScreenText();
  pty.Settle();
  // the results window over the main screen as it was before the run
  EXPECT_EQ(pty.RowText(2).substr(32, 6), "Cancel") << pty.ScreenText();
  EXPECT_TRUE(Contains(pty.RowText(4), "Disk Window")) << pty.ScreenText();
  EXPECT_TRUE(Contains(pty.RowText(4), "Tape Window")) << pty.ScreenText();
  EXPECT_TRUE(Contains(pty.RowText(5), "Back-up Complete")) << pty.ScreenText();
  // However odd its output, the tape program finished, so the run counts as complete.
  EXPECT_EQ(FinishRun(pty), 3);
  // what the tape program asked of its terminal stayed with zob
  EXPECT_FALSE(Contains(pty.Output(), "\x1b[8;40;100t"));
  ExpectTerminalGivenBack(pty.Output());
}

INSTANTIATE_TEST_SUITE_P(Faults, MisbehavingChild,
                         ::testing::Values(Misbehaviour{"Garbage", "garbage garbage.bin"},
                                           Misbehaviour{"Resize", "resize"},
                                           Misbehaviour{"AltScreen", "altscreen"},
                                           // once an endless loop of the emulator
                                           Misbehaviour{"C1ThenRepeat", "c1repeat"},
                                           // once a crash of the emulator
                                           Misbehaviour{"C1ThenErase", "c1erase"}),
                         [](const ::testing::TestParamInfo<Misbehaviour>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace zobtest
