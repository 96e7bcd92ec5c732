// ZOB.CMD and the back-up and verify passes, with a shell script standing
// for the tape software (tests/fixtures/tape/tape.sh).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/tape_run.h"
#include "base/drive_map.h"
#include "base/program_exit.h"
#include "console/console.h"
#include "model/run_fixture.h"
#include "model/run_state.h"

namespace zob {
namespace {

// Checks how the command file becomes commands, and how those commands, run on each drive, become
// an outcome, a list of drives done and a byte count. A test writes ZOB.CMD and small mode files
// into its temporary directory, sets the switches in rs, and calls RunBackup or RunVerify. The
// scripts append what they were asked to calls.log, so the tests compare both the order of
// commands and what is left in rs and on the screen. RunBackup comes before RunVerify where both
// run, because the verify pass works from the commands and DrivesDone that rs holds by then. The
// console is shared by all the tests, while the fixture gives each one its own directory, backend
// and rs.
Console& con = TestConsole();

using testing::ReadFileText;
using testing::RowText;
using testing::WriteFileText;

// Acts on the mode files and writes to calls.log. Its check call is logged as "check " with a
// trailing blank, which the expected texts below must keep.
const std::string kTape = std::string("sh ") + ZOB_SOURCE_DIR + "/tests/fixtures/tape/tape.sh";
// Logs its arguments as they arrive, which suits the tests of how placeholders are filled in.
const std::string kLog = std::string("sh ") + ZOB_SOURCE_DIR + "/tests/fixtures/tape/log.sh";

// A section of ZOB.CMD: its TAPESW line and the lines after it.
std::string Section(const std::string& name, const std::vector<std::string>& lines,
                    const std::string& eol = "\n") {
  // Three blanks after the six letters put the name in column 10, where the reader starts to look
  // for it.
  std::string text = "TAPESW   " + name + eol;
  for (const auto& l : lines) text += l + eol;
  return text;
}

// The eight lines with the fixture tape software.
std::vector<std::string> TapeLines() {
  return {kTape + " verify %d",
          "unused 2",
          "unused 3",
          kTape + " check",
          kTape + " backup %s %d full",
          kTape + " backup %s %d append",
          kTape + " backup %s %d modified",
          kTape + " backup %s %d modified-append"};
}

// Gives each test three drives, C to E, as directories of its own, with the first section of
// ZOB.CMD chosen. Writing ZOB.CMD is left to the test, since some need a damaged file or none.
class TapeRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = testing::InstallRecordingBackend();
    DriveMap map;
    for (char d : std::string("CDE")) {
      // Adding 32 turns the ASCII capital into its small letter, so drive C lives in the directory
      // c. Drive() below builds the same path and must stay in step.
      std::string dir = cwd.dir() + "/" + static_cast<char>(d + 32);
      std::filesystem::create_directory(dir);
      map.dirs[d] = dir;
    }
    rs.Drives = map;
    // Sections are counted from 1, so index 0 is an error and not the first section.
    rs.TapeSoftwareIndex = 1;
    rs.TapeSoftwareNames[1] = "Fixture";
    rs.SkipListName = ":\\SkipList.txt";
    rs.FirstDrive = "C";
    rs.LastDrive = "E";
    // The distance from the first letter to the last, not the number of drives: 2 means C, D and
    // E, 0 means one drive and -1 means none.
    rs.DriveSpan = 2;
    // Counted from 0, while the commands get the number counted from 1. That is why the expected
    // back-up lines say 3.
    rs.rotation.currentSet = 2;
    // Without disk statistics, TotalBytes is taken from the tape software's screens.
    rs.DiskStats = false;
  }

  // The scripts only append to the log, so it holds the calls of every pass since the test began
  // or last removed it.
  std::string Calls() const { return ReadFileText("calls.log"); }
  TapeCommands ReadSection() { return ReadCommandSection(con, CommandChoiceOf(rs)); }
  std::string Drive(char d) const { return cwd.dir() + "/" + static_cast<char>(d + 32); }

  // Runs f, expecting the program to end with code 0 after the "File Error"
  // box; the box is answered with Enter.
  template <typename F>
  void ExpectFileError(F f, const std::string& why) {
    // The key has to be queued before f runs, because the box waits for it inside f and control
    // comes back only as the exception.
    backend->Key(keys::Enter);
    try {
      f();
      ADD_FAILURE() << why << ": no error";
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code, ExitCode::kNoSetWritten) << why;
    }
    // The box is gone by the time the exception arrives, so the check looks through the screens
    // shown earlier instead of the present one.
    EXPECT_TRUE(backend->EverShowed("File Error")) << why;
    EXPECT_TRUE(backend->EverShowed("There is an error in the tape")) << why;
  }

  testing::TempCwd cwd;
  std::shared_ptr<testing::RecordingBackend> backend;
  RunState rs;
};

// ------------------------------------------------------------ ZOB.CMD

TEST_F(TapeRunTest, NamesComeFromTheSectionLines) {
  // The word TAPESW is matched in either case but only at the start of a line, and a line shorter
  // than 10 characters still takes up an entry, with an empty name. Blanks after the name are
  // kept, and the byte 0x1A ends the text, so the section after it is not counted.
  struct Case {
    std::string file;
    std::vector<std::string> names;  // entries 1, 2, ...
  } cases[] = {
      {"TAPESW   First\nfoo\ntapesw   Second\n", {"First", "Second"}},
      {"TAPESW   First\r\nTapeSW      Spaced out  \r\n", {"First", "Spaced out  "}},
      {"TAPESW    \tTabbed\n", {"\tTabbed"}},                       // blanks are dropped, a tab is kept
      {"* comment\nTAPESW\nTAPESW 12\nTAPESW 1x\n", {"", "", ""}},  // shorter than 10
      {"TAPESW   A\n\x1aTAPESW   after the end of the text\n", {"A"}},
      {"XTAPESW  no\nTAPES    no\n", {}},
  };
  for (const auto& c : cases) {
    rs = RunState{};
    WriteFileText("ZOB.CMD", c.file);
    rs.TapeSoftwareNames = ReadTapeSoftwareNames();
    // Goes through all ten entries, so a line wrongly taken for a section shows up as a name
    // beyond the expected ones.
    for (size_t i = 0; i < 10; ++i)
      EXPECT_EQ(rs.TapeSoftwareNames[i + 1], i < c.names.size() ? c.names[i] : "")
          << c.file << " entry " << i + 1;
  }
}

TEST_F(TapeRunTest, AtMostTenNamesAndNoFileNoNames) {
  rs = RunState{};
  rs.TapeSoftwareNames = ReadTapeSoftwareNames();  // no ZOB.CMD
  for (size_t i = 1; i <= 10; ++i) EXPECT_EQ(rs.TapeSoftwareNames[i], "");
  std::string file;
  // Two sections more than there are entries: the reader must stop after the tenth and leave the
  // first ten as they are.
  for (int i = 1; i <= 12; ++i) file += "TAPESW   Name " + std::to_string(i) + "\n";
  WriteFileText("ZOB.CMD", file);
  rs.TapeSoftwareNames = ReadTapeSoftwareNames();
  EXPECT_EQ(rs.TapeSoftwareNames[1], "Name 1");
  EXPECT_EQ(rs.TapeSoftwareNames[10], "Name 10");
}

TEST_F(TapeRunTest, SectionLinesChosenBySwitches) {
  const std::vector<std::string> lines = {"V %d %s", "two", "three", "CHECK", "L5", "L6", "L7", "L8"};
  struct Case {
    bool append, modified;
    const char* want;
  } cases[] = {{false, false, "L5"}, {true, false, "L6"}, {false, true, "L7"}, {true, true, "L8"}};
  for (const char* eol : {"\n", "\r\n"}) {
    // The section in front has only five lines, so choosing the second one shows that lines are
    // counted from the chosen TAPESW line and not from the top of the file.
    WriteFileText("ZOB.CMD",
                  Section("Other", {"x", "x", "x", "x", "x"}, eol) + Section("Fixture", lines, eol));
    for (const auto& c : cases) {
      rs.TapeSoftwareIndex = 2;
      rs.AppendMode = c.append;
      rs.ModifiedOnly = c.modified;
      const TapeCommands commands = ReadSection();
      EXPECT_EQ(commands.backup, c.want) << c.append << c.modified;
      // The placeholders are still there: reading the section fills in nothing, as that is done
      // for each drive when a command is run.
      EXPECT_EQ(commands.verify, "V %d %s");
      EXPECT_EQ(commands.tapeCheck, "CHECK");
    }
  }
}

TEST_F(TapeRunTest, CommentsAreSkippedOnlyBeforeTheFirstCommandLine) {
  WriteFileText("ZOB.CMD", Section("Fixture", {"", "* a comment", " indented", "\tV", "* taken as line 2", "",
                                               "CHECK", "L5"}));
  rs.TapeSoftwareNames[1] = "Fixture";
  con.Locate(2, 1);
  const TapeCommands commands = ReadSection();
  EXPECT_EQ(commands.verify, "\tV");  // a tab is no blank
  EXPECT_EQ(commands.tapeCheck, "CHECK");
  EXPECT_EQ(commands.backup, "L5");
  // The name on row 2, yellow on black; the colour goes back to grey.
  EXPECT_EQ(RowText(2, 1, 7), "Fixture");
  // Attribute 14 is yellow on black and 7 is grey on black.
  EXPECT_EQ(con.ReadCell(2, 1, true), 14);
  EXPECT_EQ(con.CurrentAttr(), 7);
  EXPECT_EQ(con.CursorRow(), 3);
}

TEST_F(TapeRunTest, DamagedOrMissingCommandFileEndsTheProgram) {
  // Has to come first, while the directory has no ZOB.CMD yet.
  ExpectFileError([this] { ReadSection(); }, "no ZOB.CMD");

  // The number of lines needed depends on the switches: 5 for a plain back-up, but 8 with both
  // append and modified, so seven lines are too few there. A TAPESW line ends a section, so the
  // fifth line of A cannot be borrowed from B.
  struct Case {
    std::string file;
    int index;
    bool append, modified;
    const char* why;
  } cases[] = {
      {Section("A", {"1", "2", "3", "4", "5"}), 2, false, false, "no such section"},
      {Section("A", {"1", "2", "3", "4", "5"}), 0, false, false, "section 0"},
      {"* only\nTAPESW   A\n", 1, false, false, "section line is the last line"},
      {Section("A", {"1", "2", "3", "4"}), 1, false, false, "ends before line 5"},
      {Section("A", {"1", "2", "3", "4", "5", "6", "7"}), 1, true, true, "ends before line 8"},
      {Section("A", {"*", ""}), 1, false, false, "only comments"},
      {Section("A", {"1", "2", "3", "4"}) + Section("B", {"1", "2", "3", "4", "5"}), 1, false, false,
       "runs into the next section"},
  };
  for (const auto& c : cases) {
    WriteFileText("ZOB.CMD", c.file);
    rs.TapeSoftwareIndex = c.index;
    rs.AppendMode = c.append;
    rs.ModifiedOnly = c.modified;
    // Without this, the box of the case before would satisfy the check even if this case showed
    // none.
    backend->ForgetScreens();
    ExpectFileError([this] { ReadSection(); }, c.why);
  }
}

TEST_F(TapeRunTest, ASectionWithJustTheLinesNeededIsEnough) {
  WriteFileText("ZOB.CMD", Section("A", {"1", "2", "3", "4", "5", "6", "7"}));
  rs.ModifiedOnly = true;
  EXPECT_EQ(ReadSection().backup, "7");
}

// -------------------------------------------------------- the back-up pass

TEST_F(TapeRunTest, PlaceholdersAreReplacedEverywhereInTheBackupCommandOnly) {
  // In the back-up command %s is the set and %d the drive, each replaced wherever it stands:
  // "%s-%d %d %s" becomes "3-C C 3". The verify command has only %d replaced, so its %s reaches
  // the script unchanged.
  WriteFileText("ZOB.CMD", Section("Fixture", {kLog + " verify %d %s %d", "2", "3", kLog + " check",
                                               kLog + " backup %s-%d %d %s"}));
  rs.DriveSpan = 1;
  rs.LastDrive = "D";
  rs.ModifiedOnly = false;
  RunBackup(con, rs);
  EXPECT_EQ(Calls(), "check\nbackup 3-C C 3\nbackup 3-D D 3\ncheck\n");
  EXPECT_EQ(rs.DrivesDone, "CD");
  EXPECT_EQ(rs.Outcome, kCompleted);
  RunVerify(con, rs);
  EXPECT_EQ(Calls(), "check\nbackup 3-C C 3\nbackup 3-D D 3\ncheck\nverify C %s C\nverify D %s D\n");
}

TEST_F(TapeRunTest, ModifiedFilesGoToSetEight) {
  WriteFileText("ZOB.CMD",
                Section("Fixture", {"v", "2", "3", kLog + " check", "l5", "l6", kLog + " backup %s %d"}));
  rs.ModifiedOnly = true;
  // The eighth set, counted from 0, which the command receives as 8.
  rs.rotation.currentSet = 7;
  rs.DriveSpan = 0;
  rs.LastDrive = "C";
  RunBackup(con, rs);
  EXPECT_EQ(Calls(), "check\nbackup 8 C\ncheck\n");
  const std::string header = "Modified files back-up  1 drives (C through C).";
  EXPECT_EQ(RowText(1, 1, static_cast<int>(header.size())), header);
}

TEST_F(TapeRunTest, HeaderLineNamesTheKindAndTheRange) {
  WriteFileText("ZOB.CMD", Section("Fixture", TapeLines()));
  struct Case {
    bool append, modified;
    int span;
    const char* first;
    const char* last;
    std::string want;
  } cases[] = {
      {false, false, 2, "C", "E", "Complete back-up  3 drives (C through E)."},
      {true, false, 0, "C", "C", "Appended Complete back-up  1 drives (C through C)."},
      {true, true, 9, "C", "L", "Appended Modified files back-up 10 drives (C through L)."},
      // typed backwards: the letters named, the texts as typed
      {false, false, 2, "E", "C", "Complete back-up  3 drives (E through C)."},
      // only the letters of the range count as drives
      {false, false, 20, "C", "/", "Complete back-up  3 drives (C through /)."},
      {false, false, 3, "Y", "\\", "Complete back-up  2 drives (Y through \\)."},
  };
  for (const auto& c : cases) {
    rs.AppendMode = c.append;
    rs.ModifiedOnly = c.modified;
    rs.DriveSpan = c.span;
    rs.FirstDrive = c.first;
    rs.LastDrive = c.last;
    WriteFileText("notape", "");  // the header alone
    RunBackup(con, rs);
    EXPECT_EQ(RowText(1, 1, static_cast<int>(c.want.size())), c.want);
  }
}

TEST_F(TapeRunTest, NoTapeStopsBeforeAnyDrive) {
  WriteFileText("ZOB.CMD", Section("Fixture", TapeLines()));
  // The file makes the script's check report that there is no tape. The one logged check shows
  // that the pass ends there, without the second check that follows a pass over the drives.
  WriteFileText("notape", "");
  rs.DrivesDone = "old";
  RunBackup(con, rs);
  EXPECT_EQ(rs.Outcome, kNoTape);
  EXPECT_EQ(Calls(), "check \n");
}

TEST_F(TapeRunTest, EmptyDriveRangeRunsNothingAndSaysWhy) {
  WriteFileText("ZOB.CMD", Section("Fixture", TapeLines()));
  rs.DriveSpan = -1;
  rs.LastDrive = "";
  rs.EmptyRangeReason = "drive C: is not ready";
  RunBackup(con, rs);
  // Not even the tape check is run when the range is empty, though the header is still printed.
  EXPECT_EQ(Calls(), "");
  EXPECT_EQ(rs.Outcome, kCancelled);
  EXPECT_EQ(rs.OutcomeReason, "no drive to back up: drive C: is not ready");
  EXPECT_EQ(rs.DrivesDone, "");
  const std::string header = "Complete back-up  0 drives (C through ).";
  EXPECT_EQ(RowText(1, 1, static_cast<int>(header.size())), header);
}

TEST_F(TapeRunTest, OutcomesOfTheDrives) {
  WriteFileText("ZOB.CMD", Section("Fixture", TapeLines()));
  // The outcome is that of the last drive run, so files skipped on C are forgotten once E
  // completes. A drive with no files is left out of DrivesDone but the pass goes on, while a
  // cancel stops it: with D cancelled, E is not called.
  struct Case {
    std::string modeC, modeD, modeE;
    int outcome;
    std::string done;
    std::string calls;  // the back-up commands' drives
  } cases[] = {
      {"", "", "", kCompleted, "CDE", "CDE"},
      {"", "", "nofiles", kNoFiles, "CD", "CDE"},
      {"nofiles", "", "", kCompleted, "DE", "CDE"},
      {"", "cancel", "", kCancelled, "C", "CD"},
      {"", "", "skip", kFilesSkipped, "CDE", "CDE"},
      {"skip", "", "", kCompleted, "CDE", "CDE"},
      {"", "skip nofiles", "", kCompleted, "CE", "CDE"},  // terminated wins over the list
      {"", "", "skip cancel", kCancelled, "CD", "CDE"},
      {"", "interrupt", "", kCancelled, "C", "CD"},  // killed: never finished
  };
  for (const auto& c : cases) {
    // The log and the skip lists outlive a case, and would mix its calls and skipped files into
    // the next one. The mode files need no removing, as each is written anew.
    std::filesystem::remove("calls.log");
    for (char d : std::string("CDE")) std::filesystem::remove(Drive(d) + "/SkipList.txt");
    WriteFileText("mode.C", c.modeC);
    WriteFileText("mode.D", c.modeD);
    WriteFileText("mode.E", c.modeE);
    RunBackup(con, rs);
    std::string why = c.modeC + "|" + c.modeD + "|" + c.modeE;
    EXPECT_EQ(rs.Outcome, c.outcome) << why;
    EXPECT_EQ(rs.DrivesDone, c.done) << why;
    std::string want = "check \n";
    for (char d : c.calls) want += std::string("backup 3 ") + d + " full\n";
    // The closing tape check follows even a cancelled back-up pass, unlike a cancelled verify
    // pass.
    want += "check \n";
    EXPECT_EQ(Calls(), want) << why;
  }
}

// The sanitizers' own checks (UBSan's look at an object's type) open
// descriptors of their own, which this test leaves none of.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature, which is tested in an #if of its own because
// a preprocessor without it could not parse the call.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

TEST_F(TapeRunTest, ACommandThatCannotStartIsACancelAndSaysWhy) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers need descriptors this test takes away";
  WriteFileText("ZOB.CMD", Section("Fixture", TapeLines()));
  // One descriptor left: enough to read the command file, not for the two
  // ends of a pseudo-terminal, so no command can be started.
  const int probe = ::dup(0);
  // dup returns the lowest free number, so a limit of probe + 1 leaves just that one descriptor to
  // open.
  ASSERT_GE(probe, 0);
  ::close(probe);
  rlimit old{};
  ::getrlimit(RLIMIT_NOFILE, &old);
  // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
  // soft one again, and does so before any check that might need a descriptor.
  rlimit lim = old;
  lim.rlim_cur = static_cast<rlim_t>(probe + 1);
  ::setrlimit(RLIMIT_NOFILE, &lim);
  RunBackup(con, rs);
  ::setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(rs.Outcome, kCancelled);
  EXPECT_EQ(rs.DrivesDone, "");
  std::string screen;
  for (int row = 1; row <= kRows; ++row) screen += RowText(row) + "\n";
  EXPECT_NE(screen.find("zob: cannot start"), std::string::npos) << screen;
}

TEST_F(TapeRunTest, NoFilesLineIsPrintedAtTheChildsCursor) {
  WriteFileText("ZOB.CMD", Section("Fixture", TapeLines()));
  WriteFileText("mode.E", "nofiles");
  RunBackup(con, rs);
  // tape.sh leaves its cursor on row 12; the last command is the tape check,
  // which writes on row 4 only.
  EXPECT_EQ(RowText(12, 1, 20), "No files to back-up.");
  EXPECT_EQ(RowText(9, 10, 19), "terminated");
}

TEST_F(TapeRunTest, SkipListsAreCollectedOnDriveC) {
  WriteFileText("ZOB.CMD", Section("Fixture", TapeLines()));
  WriteFileText("mode.C", "skip");
  WriteFileText("mode.D", "skip");
  WriteFileText("mode.E", "skip");
  RunBackup(con, rs);
  EXPECT_EQ(rs.Outcome, kFilesSkipped);
  // The lists are joined in the order the drives were run, and those of D and E are removed once
  // their text is on C.
  EXPECT_EQ(ReadFileText(Drive('C') + "/SkipList.txt"), "skipped on C\nskipped on D\nskipped on E\n");
  EXPECT_FALSE(std::filesystem::exists(Drive('D') + "/SkipList.txt"));
  EXPECT_FALSE(std::filesystem::exists(Drive('E') + "/SkipList.txt"));
}

TEST_F(TapeRunTest, NoSkipListLookedForWithoutAName) {
  WriteFileText("ZOB.CMD", Section("Fixture", TapeLines()));
  rs.SkipListName = "";
  WriteFileText("mode.D", "skip");
  RunBackup(con, rs);
  EXPECT_EQ(rs.Outcome, kCompleted);
  // This is the telling check: collecting would have removed the list from D, whereas the outcome
  // follows E, the last drive, in either case.
  EXPECT_TRUE(std::filesystem::exists(Drive('D') + "/SkipList.txt"));
}

TEST_F(TapeRunTest, ByteCountsFromTheTapeSoftware) {
  WriteFileText("ZOB.CMD", Section("Fixture", TapeLines()));
  // Commas are ignored and a fraction is rounded, so 99.6 gives 100. A number too long to hold is
  // cut to fifteen nines, but leading zeros do not count towards that, so the other full row still
  // gives 12.
  struct Case {
    std::string mode;
    int64_t want;
  } cases[] = {
      {"bytes=1,234,567", 1234567},
      {"bytes=12", 12},
      {"bytes=none", 0},
      {"bytes=2,147,483,648", 2147483648LL},  // beyond 2 GiB
      {"bytes=99.6", 100},
      // digits up to the end of the row: the reading stops there
      {"rowfull=12345678901234567890123456789012345678901", 999999999999999LL},
      {"rowfull=00000000000000000000000000000000000000012", 12},
  };
  rs.DriveSpan = 0;
  rs.LastDrive = "C";
  for (const auto& c : cases) {
    WriteFileText("mode.C", c.mode);
    // A leftover that must not survive: each pass starts its sum from 0, which shows in the case
    // without a number.
    rs.TotalBytes = 77;
    RunBackup(con, rs);
    EXPECT_EQ(rs.TotalBytes, c.want) << c.mode;
  }
  // Summed over the drives.
  rs.DriveSpan = 2;
  WriteFileText("mode.C", "bytes=1,000");
  WriteFileText("mode.D", "bytes=20");
  WriteFileText("mode.E", "nofiles bytes=300");
  RunBackup(con, rs);
  // 1000 + 20 + 300: the bytes of E count although it ended with no files.
  EXPECT_EQ(rs.TotalBytes, 1320);
}

TEST_F(TapeRunTest, ByteCountIgnoredWithDiskStatistics) {
  WriteFileText("ZOB.CMD", Section("Fixture", TapeLines()));
  WriteFileText("mode.C", "bytes=1,000");
  rs.DiskStats = true;
  rs.TotalBytes = 5000;
  RunBackup(con, rs);
  EXPECT_EQ(rs.TotalBytes, 5000);
  // The statistics' total no longer holds for a modified back-up, so the 5000 is replaced by the
  // 1000 reported for C.
  rs.ModifiedOnly = true;  // /M counts from the tape software
  RunBackup(con, rs);
  EXPECT_EQ(rs.TotalBytes, 1000);
}

TEST_F(TapeRunTest, DrivesPastZAreNeverRun) {
  WriteFileText("ZOB.CMD", Section("Fixture", TapeLines()));
  rs.FirstDrive = "Y";
  rs.LastDrive = "\\";
  // Y plus 3 reaches the backslash, passing Z and [ on the way. Only the two letters are run, and
  // the verify pass then follows DrivesDone.
  rs.DriveSpan = 3;
  RunBackup(con, rs);
  EXPECT_EQ(Calls(), "check \nbackup 3 Y full\nbackup 3 Z full\ncheck \n");
  EXPECT_EQ(rs.DrivesDone, "YZ");
  RunVerify(con, rs);
  EXPECT_EQ(Calls(), "check \nbackup 3 Y full\nbackup 3 Z full\ncheck \nverify Y\nverify Z\n");
}

// --------------------------------------------------------- verification

TEST_F(TapeRunTest, VerifyPass) {
  struct Case {
    std::string done;
    std::string vmodeD;
    int outcome;
    std::string calls;
  } cases[] = {
      {"CDE", "", kCompleted, "verify C\nverify D\nverify E\n"},  // no tape check after success
      {"CE", "", kCompleted, "verify C\nverify E\n"},
      {"", "", kCompleted, ""},
      {"CDE", "cancel", kCancelled, "verify C\nverify D\n"},  // stops at once, no check
      {"CD", "nofiles", kCancelled, "verify C\nverify D\n"},  // terminated is a cancel here
      {"CD", "skip", kFilesSkipped, "verify C\nverify D\ncheck \n"},
      {"CDE", "interrupt", kCancelled, "verify C\nverify D\n"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove("calls.log");
    std::filesystem::remove(Drive('D') + "/SkipList.txt");
    WriteFileText("vmode.D", c.vmodeD);
    // Set by hand because no back-up pass has run here to fill in the commands.
    rs.VerifyCommand = kTape + " verify %d";
    rs.TapeCheckCommand = kTape + " check";
    rs.DrivesDone = c.done;
    // A value none of the cases expects, so even the case with no drives shows that the pass sets
    // the outcome itself.
    rs.Outcome = kNoFiles;
    RunVerify(con, rs);
    EXPECT_EQ(rs.Outcome, c.outcome) << c.done << " " << c.vmodeD;
    EXPECT_EQ(Calls(), c.calls) << c.done << " " << c.vmodeD;
  }
}

// The word "terminated" counts only in small letters and from column 10 of row 9; otherwise the
// drive completed. When it is there, the x in column 4 of row 3 makes it "no files", but only if
// the caller asks for that distinction, as a back-up does. One column off, or in a verification,
// it is a cancel.
TEST_F(TapeRunTest, ReadOutcomeFromTheCells) {
  struct Case {
    std::string row3, row9;
    bool checkNoFiles;
    int want;
  } cases[] = {
      {"", "", true, kCompleted},
      {"   x", "         terminated", true, kNoFiles},
      {"  x", "         terminated", true, kCancelled},
      {"   x", "         terminated", false, kCancelled},
      {"", "        terminated", true, kCompleted},  // one column early
      {"", "         Terminated", true, kCompleted},
  };
  for (const auto& c : cases) {
    con.SetColor(7, 0);
    // The texts differ in length, so the cells of the case before must be cleared or their tail
    // would be read again.
    con.ClearScreen();
    con.FastPrint(c.row3, 3, 1, 7);
    con.FastPrint(c.row9, 9, 1, 7);
    EXPECT_EQ(ReadOutcome(con, {rs.Drives, rs.SkipListName}, "D", c.checkNoFiles), c.want)
        << c.row3 << "|" << c.row9;
  }
}

}  // namespace
}  // namespace zob
