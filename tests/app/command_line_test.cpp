/*
 * Feeds command tails to ParseCommandLine and compares the resulting RunState, screen text, bell
 * count and exit status with expected values. The fixture's Parse stores the tail in the shared rs
 * and turns a ProgramExit into a number, so a test can tell a normal return from an ended program.
 * A test that loops over several tails has to renew the state or backend it checks, because the
 * fixture is set up once per test. The help screen and the list of ignored switches are also
 * tested by direct calls.
 */
#include "app/command_line_step.h"

#include <gtest/gtest.h>

#include "base/program_exit.h"
#include "console/console.h"
#include "support/scripted_backend.h"
#include "model/command_line.h"
#include "model/run_fixture.h"
#include "model/run_state.h"
#include "screens/command_help.h"

namespace zob {
namespace {

Console& con = TestConsole();

using testing::RowText;

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = InstallScriptedBackend();
    // A tail without a usable number leaves this value alone, so it has to be set before parsing
    // for the tables to expect 6.
    rs.rotation.highestSet = 6;  // as configured
    rs.MaxHighestSet = 6;
  }
  // Runs the parser; the exit code when it ended the program, else -1.
  int Parse(const std::string& tail) {
    rs.CommandTail = tail;
    try {
      ParseCommandLine(con, rs);
    } catch (const ProgramExit& e) {
      // Catching the exit keeps the test process alive, and whatever the parser stored before it
      // threw can still be read from rs.
      return StatusOf(e.code);
    }
    return -1;
  }
  std::shared_ptr<ScriptedBackend> backend;
  RunState rs;
};

struct TailCase {
  const char* tail;
  int highestSet;
  bool diskStats;
  const char* firstDrive;
  const char* lastDrive;
  int driveSpan;
  bool backupEnabled;
  bool appendMode;
  bool modifiedOnly;
};

// highestSet is one less than the number typed: 5 gives 4 and 1 gives 0, while 0, 8 and 9 end with
// the configured 6. DriveSpan is the distance between the two letters in either direction, so both
// /DCE and /DEC give 2.
TEST_F(CommandLine, TailsGiveRunStateValues) {
  const TailCase cases[] = {
      {"", 6, true, "C", "", 0, true, false, false},
      {"5 /DCE", 4, true, "C", "E", 2, true, false, false},
      {"/NE", 6, false, "E", "E", 0, true, false, false},
      {"/NE /M", 6, false, "E", "E", 0, true, false, true},
      {"/DCD/M", 6, true, "C", "D", 1, true, false, true},
      {"/DC/M", 6, true, "C", "C", 0, true, false, true},  // a slash ends the range
      {"9", 6, true, "C", "", 0, true, false, false},
      {"8 /T", 6, true, "C", "", 0, false, false, false},
      {"1", 0, true, "C", "", 0, true, false, false},
      {"0", 6, true, "C", "", 0, true, false, false},
      {"/A 3", 6, true, "C", "", 0, true, true, false},  // the number must come first
      {"/nc", 6, false, "C", "C", 0, true, false, false},
      {"/NC", 6, false, "C", "C", 0, true, false, false},
      {"   3 /a /m /t", 2, true, "C", "", 0, false, true, true},
      {"/D C", 6, true, " ", " ", 0, true, false, false},  // a blank first drive: no drive
      {"/DEC", 6, true, "E", "C", 2, true, false, false},
      {"/DC /NEF", 6, false, "E", "F", 1, true, false, false},  // /N wins over /D
      {"/T/A/M/DDG", 6, true, "D", "G", 3, false, true, true},
      {"2 /dd", 1, true, "D", "D", 0, true, false, false},
  };
  for (const TailCase& c : cases) {
    SCOPED_TRACE(c.tail);
    // Without a fresh state a flag set by one tail, such as ModifiedOnly, would carry over into
    // the next row.
    rs = RunState{};
    rs.rotation.highestSet = 6;
    rs.MaxHighestSet = 6;
    ASSERT_EQ(Parse(c.tail), -1);
    EXPECT_EQ(rs.rotation.highestSet, c.highestSet);
    EXPECT_EQ(rs.DiskStats, c.diskStats);
    EXPECT_EQ(rs.FirstDrive, c.firstDrive);
    EXPECT_EQ(rs.LastDrive, c.lastDrive);
    EXPECT_EQ(rs.DriveSpan, c.driveSpan);
    EXPECT_EQ(rs.BackupEnabled, c.backupEnabled);
    EXPECT_EQ(rs.AppendMode, c.appendMode);
    EXPECT_EQ(rs.ModifiedOnly, c.modifiedOnly);
  }
}

TEST_F(CommandLine, SwitchWithoutLettersEndsWith99) {
  const struct {
    const char* tail;
    const char* message;
  } cases[] = {
      {"5 /D", "/D switch was used, but no hard disk drives were specified."},
      {"/n", "/N switch was used, but no hard disk drives were specified."},
      {"/? /D", "/D switch was used, but no hard disk drives were specified."},  // before help
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    // A new backend for each tail starts the bell count again, so exactly one bell is expected
    // every time.
    backend = InstallScriptedBackend();
    // Colours other than the defaults show what the message keeps: only the foreground turns to
    // 15, so the attribute is 15 + 48 = 63. Afterwards the current attribute must be 7 again.
    con.SetColor(1, 3);
    con.ClearScreen();
    EXPECT_EQ(Parse(c.tail), 99);
    std::string msg = c.message;
    EXPECT_EQ(RowText(5, 1, static_cast<int>(msg.size())), msg);
    EXPECT_EQ(con.ReadCell(5, 1, true), 15 + 16 * 3);  // bright white on the old background
    // The help heading would start on row 4, so a blank row shows that the missing letters were
    // reported before the /? was acted on.
    EXPECT_EQ(RowText(4), std::string(80, ' '));       // no help
    EXPECT_EQ(backend->bells, 1);
    EXPECT_EQ(con.CurrentAttr(), 7);
  }
}

// In the last tail /h stands before /a, yet AppendMode must be set: help is shown only once the
// whole tail has been read.
TEST_F(CommandLine, HelpAfterTheOtherSwitchesEndsWith99) {
  for (const char* tail : {"3 /A /H", "/a/?", "3 /h /a"}) {
    SCOPED_TRACE(tail);
    rs = RunState{};
    rs.rotation.highestSet = 6;
    rs.MaxHighestSet = 6;
    InstallScriptedBackend();
    EXPECT_EQ(Parse(tail), 99);
    EXPECT_TRUE(rs.AppendMode);
    EXPECT_EQ(RowText(4, 1, 17), "Command   Meaning");
  }
  // The state is renewed in every pass, so this checks the last tail, where 3 gives 2.
  EXPECT_EQ(rs.rotation.highestSet, 2);
}

TEST_F(CommandLine, HelpScreenLines) {
  con.FastPrint("title", 1, 1, 0x1E);
  ShowCommandHelp(con);
  const std::string line(1, static_cast<char>(196));
  auto rep = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += line;
    return s;
  };
  // The nine lines fill rows 4 to 12, which is why the cursor must end on row 13. The title on row
  // 1 has to survive, so the help may not clear the whole screen.
  const std::string lines[] = {
      "Command   Meaning",
      rep(8) + "  " + rep(58),
      "#         Number of tapes (must be first item on command line)",
      std::string(13, ' ') + rep(2) + " Defaults to 3 or previous number used",
      "/? or /H  Help (this screen)",
      "/A        Append to end of tape (tapes are normally over-written)",
      "/Dxy      Back-up drives x through y only",
      "/M        Modified files only",
      "/Nxy      No disk statistics; Back-up drives x through y only",
  };
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    const std::string& want = lines[i];
    EXPECT_EQ(RowText(4 + i, 1, static_cast<int>(want.size())), want);
    // The expected attribute is 48: foreground 0 on background 3.
    EXPECT_EQ(con.ReadCell(4 + i, 1, true), 0 + 16 * 3);
  }
  EXPECT_EQ(RowText(1, 1, 5), "title");
  EXPECT_EQ(con.CursorRow(), 13);
}

// What an unattended report lists as ignored: only what no switch reads.
TEST(IgnoredSwitches, NamesWhatNoSwitchReadsAsTyped) {
  struct Case {
    const char* tail;
    std::vector<std::string> ignored;
  };
  // The expected entries keep the case and order in which they were typed. Only a leading number
  // is read, so the 4 in "3 4 backup" is ignored. A slash starts a new switch even without a
  // blank: /Z is picked out between /DCD and /M, and "/ //A" leaves two bare slashes while /A is
  // read.
  const Case cases[] = {
      {"3 /NCD /A /M /T", {}},
      {"5 /dce /h /?", {}},
      {"/DCD/M", {}},
      {"3/NCD", {}},
      {"/D C", {}},  // the blank and C are the drive letters
      {"3 /X /NCD /q", {"/X", "/q"}},
      {"/DCD/Z/M", {"/Z"}},
      {"3 4 backup", {"4", "backup"}},
      {"/ //A", {"/", "/"}},
  };
  for (const Case& c : cases) EXPECT_EQ(IgnoredSwitches(c.tail), c.ignored) << c.tail;
}

}  // namespace
}  // namespace zob
