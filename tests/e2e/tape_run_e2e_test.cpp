// Back-up runs through the real program: Go on the main screen runs the
// fixture tape software (tests/fixtures/tape/tape.sh) from ZOB.CMD over a
// drive map of scratch directories; then the results window, the history
// and the exit code.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace zobtest {
namespace {

namespace fs = std::filesystem;

// Tests prepare a history, a command file and small mode files that steer the fixture script, then
// let the program run its back-up and look at three traces: the results window, the calls the
// script logged and the history with the exit code. The helper Go takes the usual path from the
// main screen to the exit and gathers all of it in a RunResult. Tests whose path differs, such as
// user-controlled mode or a missing command file, drive the terminal themselves.
const std::string kTape = std::string("sh ") + ZOB_SOURCE_DIR + "/tests/fixtures/tape/tape.sh";

std::string Section(const std::string& name, const std::string& tag) {
  return "TAPESW   " + name + "\r\n" + "* fixture tape software\r\n" + kTape + " verify %d " + tag + "\r\n" +
         "unused\r\n" + "unused\r\n" + kTape + " check " + tag + "\r\n" + kTape + " backup %s %d full" + tag +
         "\r\n" + kTape + " backup %s %d append" + tag + "\r\n" + kTape + " backup %s %d modified" + tag +
         "\r\n" + kTape + " backup %s %d modified-append" + tag + "\r\n";
}

// Padded to 11 characters, the length of a date with its mark such as 03-01-2026X. It must stay
// above the histories, which are built from it at start-up in the order of definition.
const std::string kNever = "Never      ";

// Histories for three sets (leading 3 on the command line).
// Set 2 made last, set 3 verified: set 3 is offered, set 2 is due (not 3).
const std::string kNotDue = "03-01-2026X\r\n03-02-2026*\r\n02-27-2026V\r\n" + kNever + "\r\n" + kNever +
                            "\r\n" + kNever + "\r\n" + kNever + "\r\n" + kNever + "\r\n";
// Set 2 made last, nothing verified: set 3 is offered and due.
const std::string kDue = "03-01-2026X\r\n03-02-2026*\r\n" + kNever + "\r\n" + kNever + "\r\n" + kNever +
                         "\r\n" + kNever + "\r\n" + kNever + "\r\n" + kNever + "\r\n";
// Two sets (leading 2): set 1 made last, nothing verified: set 2 offered and due.
const std::string kDueOfTwo = "03-02-2026*\r\n" + kNever + "\r\n" + kNever + "\r\n" + kNever + "\r\n" +
                              kNever + "\r\n" + kNever + "\r\n" + kNever + "\r\n" + kNever + "\r\n";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// What one run showed and left.
struct RunResult {
  std::string title;  // row 5, the results window's frame
  std::string time;   // row 7 from column 22
  std::string text;   // row 9 from column 22
  std::string more;   // row 10 from column 22: the rest of a long text
  std::string hint;   // row 11 from column 22
  // Set only when Go saw the box on the screen and answered it.
  bool verifyBox = false;
  std::string screens;  // every byte the program wrote
  int exitCode = -1;
};

class TapeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir("zob-tape-run");
    for (const char* d : {"c", "d", "e"}) fs::create_directories(dir + "/drives/" + d);
    WriteFile(dir + "/drives.map", "C: drives/c\nD: drives/d\nE: drives/e\n");
    WriteFile(dir + "/ZOB.CMD", Section("Fixture Tape", ""));
    // By default no verification is due, so the box and the verify calls appear only in tests that
    // write another history.
    WriteFile(dir + "/LastArc.dt", kNotDue);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string Path(const std::string& name) const { return dir + "/" + name; }
  // Picks how the fixture behaves on one drive, for example nofiles, skip or cancel; empty words
  // give an ordinary back-up and clear an earlier mode.
  void Mode(char drive, const std::string& words) { WriteFile(Path(std::string("mode.") + drive), words); }
  // No log means that the tape software was never called, which counts as an empty list of calls.
  std::string Calls() const { return fs::exists(Path("calls.log")) ? ReadFile(Path("calls.log")) : ""; }
  std::vector<std::string> History() const { return Lines(ReadFile(Path("LastArc.dt"))); }

  // zob in the test's folder with its drive map.
  Options Zob(std::vector<std::string> args) const {
    Options o;
    o.args = std::move(args);
    o.cwd = dir;
    o.env = {"ZOB_DRIVES=" + Path("drives.map")};
    return o;
  }

  // Starts zob, presses G, answers the "Insert Tape #1" box with boxKey when
  // it comes, and takes the results window and the exit reminder with Enter.
  RunResult Go(std::vector<std::string> args, const std::string& boxKey = "\r",
               const std::string& binary = ZOB_BINARY) {
    RunResult run;
    Options o = Zob(std::move(args));
    o.binary = binary;
    Pty pty(o);
    EXPECT_TRUE(pty.WaitForTextAt(2, 33, "Cancel")) << pty.ScreenText();
    EXPECT_TRUE(pty.WaitForText("Date Made")) << pty.ScreenText();
    pty.Settle();
    pty.Send("g");
    // Either the box or the results window comes next.
    for (int i = 0; i < 100; ++i) {
      if (pty.WaitForText("Insert Tape #1", 100)) {
        run.verifyBox = true;
        pty.Settle();
        pty.Send(boxKey);
        break;
      }
      if (pty.WaitForText("Total time:", 1)) break;
    }
    EXPECT_TRUE(pty.WaitForText("Total time:", 10000)) << pty.ScreenText();
    pty.Settle();
    run.title = pty.RowText(5);
    run.time = pty.RowText(7).substr(21, 38);
    run.text = pty.RowText(9).substr(21, 38);
    run.more = pty.RowText(10).substr(21, 38);
    run.hint = pty.RowText(11).substr(21, 38);
    pty.Send("\r");
    EXPECT_TRUE(pty.WaitForText("back-up your information regularly.")) << pty.ScreenText();
    pty.Settle();
    pty.Send("\r");
    run.exitCode = pty.WaitExit();
    run.screens = pty.Output();
    return run;
  }

  std::string dir;
};

TEST_F(TapeRun, EveryOutcomeWithItsWindowHistoryAndExitCode) {
  struct Case {
    const char* name;
    std::string modeC, modeD;
    bool noTape;
    const char* title;
    std::string text;
    bool historyWritten;
    int exitCode;
    std::string calls;
  } cases[] = {
      {"completed", "", "", false, "Back-up Complete", "Actual rate:", true, 3,
       "check \nbackup 3 C full\nbackup 3 D full\ncheck \n"},
      // A drive was written: nothing on the other is still a complete run.
      {"no files on the last drive", "", "nofiles", false, "Back-up Cancelled", "Actual rate:", true, 3,
       "check \nbackup 3 C full\nbackup 3 D full\ncheck \n"},
      {"no files on any drive", "nofiles", "nofiles", false, "Back-up Cancelled", "No files to back-up.",
       false, 0, "check \nbackup 3 C full\nbackup 3 D full\ncheck \n"},
      {"files skipped", "", "skip", false, "Back-up Cancelled", "Files skipped due to SHARE", true, 0,
       "check \nbackup 3 C full\nbackup 3 D full\ncheck \n"},
      {"cancelled on the first drive", "cancel", "", false, "Back-up Cancelled", "Cancelled by operator.",
       false, 0, "check \nbackup 3 C full\ncheck \n"},
      {"no tape", "", "", true, "Back-up Cancelled", "No tape in drive.", false, 0, "check \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Path("LastArc.dt"), kNotDue);
    fs::remove(Path("calls.log"));
    fs::remove(Path("drives/c/SkipList.txt"));
    fs::remove(Path("notape"));
    if (c.noTape) WriteFile(Path("notape"), "");
    Mode('C', c.modeC);
    Mode('D', c.modeD);
    RunResult run = Go({"3", "/NCD"});
    EXPECT_TRUE(Contains(run.title, c.title)) << run.title;
    EXPECT_EQ(run.time.substr(0, 20), "Total time:  00:00:0") << run.time;
    EXPECT_EQ(run.text.substr(0, c.text.size()), c.text) << run.text;
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_FALSE(run.verifyBox);
    if (c.historyWritten) {
      auto h = History();
      ASSERT_EQ(h.size(), 8u);
      EXPECT_EQ(h[1], "\"03-02-2026X\"");
      EXPECT_EQ(h[2], "\"" + Today() + "*\"");
    } else {
      EXPECT_EQ(ReadFile(Path("LastArc.dt")), kNotDue);
    }
  }
}

TEST_F(TapeRun, ModifiedFilesRunExitsWithEight) {
  RunResult run = Go({"3", "/NCD", "/M"});
  EXPECT_TRUE(Contains(run.title, "Back-up Complete")) << run.title;
  // A run with /M goes to set 8 whatever set is offered, so the call, the exit code and the last
  // history line all use 8.
  EXPECT_EQ(run.exitCode, 8);
  EXPECT_EQ(Calls(), "check \nbackup 8 C modified\nbackup 8 D modified\ncheck \n");
  EXPECT_EQ(History()[7], "\"" + Today() + "C\"");
}

TEST_F(TapeRun, AppendedModifiedFilesUseTheLastLine) {
  RunResult run = Go({"3", "/NC", "/M", "/A"});
  EXPECT_EQ(run.exitCode, 8);
  // /M and /A together choose the eighth command of the entry; /NC ends the range at C, so there
  // is one back-up call.
  EXPECT_EQ(Calls(), "check \nbackup 8 C modified-append\ncheck \n");
}

TEST_F(TapeRun, DueSetOfThreeIsVerifiedAfterTheBox) {
  WriteFile(Path("LastArc.dt"), kDue);
  // Drive D stands between two drives with files: the run is still complete because the last
  // drive, E, was backed up.
  Mode('D', "nofiles");  // not backed up, so not verified
  RunResult run = Go({"3", "/NCE"});
  EXPECT_TRUE(run.verifyBox);
  EXPECT_EQ(Calls(),
            "check \nbackup 3 C full\nbackup 3 D full\nbackup 3 E full\ncheck \n"
            "verify C\nverify E\n");
  EXPECT_TRUE(Contains(run.title, "Back-up Complete")) << run.title;
  EXPECT_EQ(run.exitCode, 3);
  // The plus stands for made and verified, where a back-up alone leaves a star.
  EXPECT_EQ(History()[2], "\"" + Today() + "+\"");
}

TEST_F(TapeRun, StopInTheBoxSkipsTheVerificationAndTheRecordSaysSo) {
  WriteFile(Path("LastArc.dt"), kDue);
  RunResult run = Go({"3", "/NCD"}, "\x1b");
  EXPECT_TRUE(run.verifyBox);
  EXPECT_EQ(Calls(), "check \nbackup 3 C full\nbackup 3 D full\ncheck \n");
  // Stopping in the box drops only the verification; the back-up before it keeps its exit code and
  // its record.
  EXPECT_EQ(run.exitCode, 3);
  auto h = History();
  EXPECT_EQ(h[2], "\"" + Today() + "*\"");  // made, not verified
  for (const auto& line : h) EXPECT_EQ(line.find('+'), std::string::npos) << line;
}

TEST_F(TapeRun, DueSetOfTwoIsVerifiedWithoutTheBox) {
  WriteFile(Path("LastArc.dt"), kDueOfTwo);
  RunResult run = Go({"2", "/NCD"});
  EXPECT_FALSE(run.verifyBox);
  // Go looks at the screen only now and then and could miss a box that came and went, so all the
  // written bytes are searched too.
  EXPECT_FALSE(Contains(run.screens, "Insert Tape"));
  EXPECT_EQ(Calls(), "check \nbackup 2 C full\nbackup 2 D full\ncheck \nverify C\nverify D\n");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(History()[1], "\"" + Today() + "+\"");
}

TEST_F(TapeRun, CancelledVerificationIsReported) {
  WriteFile(Path("LastArc.dt"), kDueOfTwo);
  WriteFile(Path("vmode.C"), "cancel");
  RunResult run = Go({"2", "/NCD"});
  EXPECT_EQ(Calls(), "check \nbackup 2 C full\nbackup 2 D full\ncheck \nverify C\n");
  EXPECT_TRUE(Contains(run.text, "Cancelled by operator.")) << run.text;
  EXPECT_EQ(run.exitCode, 0);
  // The back-up itself was finished, but a cancelled verification on C stops before D, ends with 0
  // and leaves the history as it was.
  EXPECT_EQ(ReadFile(Path("LastArc.dt")), kDueOfTwo);
}

// Compare the case with no files on the last drive above: there nothing is recorded and the exit
// code is 0. Here drive C reported bytes, so the window shows a rate and set 3 is recorded,
// although the title still says cancelled.
TEST_F(TapeRun, ByteCountTurnsALastDriveWithNoFilesIntoARecordedRun) {
  Mode('C', "bytes=3,145,728");
  Mode('D', "nofiles");
  RunResult run = Go({"3", "/NCD"});
  EXPECT_TRUE(Contains(run.title, "Back-up Cancelled")) << run.title;
  // The label takes 14 characters and the number the next 7, so the unit starts at index 21. The
  // number depends on the running time and is not checked.
  EXPECT_EQ(run.text.substr(0, 14), "Actual rate:  ") << run.text;
  EXPECT_EQ(run.text.substr(21, 10), " Mb/minute") << run.text;
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(History()[2], "\"" + Today() + "*\"");
}

TEST_F(TapeRun, SmallRatesInKilobytes) {
  // 1,000 bytes are few enough for the rate to be shown in kB, where the 3,145,728 bytes above
  // gave Mb.
  Mode('C', "bytes=1,000");
  RunResult run = Go({"3", "/NC"});
  EXPECT_EQ(run.text.substr(0, 14), "Actual rate:  ") << run.text;
  EXPECT_EQ(run.text.substr(21, 10), " kB/minute") << run.text;
  EXPECT_EQ(run.exitCode, 3);
}

TEST_F(TapeRun, SkipListsOfSeveralDrivesAreJoinedOnC) {
  Mode('C', "skip");
  Mode('D', "skip");
  Mode('E', "skip");
  RunResult run = Go({"3", "/NCE"});
  // The lists are joined in drive order on C, and those on D and E are gone afterwards, so a later
  // run cannot collect them again.
  EXPECT_EQ(ReadFile(Path("drives/c/SkipList.txt")), "skipped on C\nskipped on D\nskipped on E\n");
  EXPECT_FALSE(fs::exists(Path("drives/d/SkipList.txt")));
  EXPECT_FALSE(fs::exists(Path("drives/e/SkipList.txt")));
  EXPECT_EQ(run.hint.substr(0, 29), "Error list in C:\\SkipList.txt") << run.hint;
  EXPECT_TRUE(Contains(run.text, "Files skipped due to SHARE")) << run.text;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(History()[2], "\"" + Today() + "*\"");
}

// A copy of zob whose stored set-up selects the second tape software.
std::string CopyWithSecondTapeSoftware(const std::string& dir) {
  std::string exe = ReadFile(ZOB_BINARY);
  const std::string marker = std::string("~zobCfg~") + "$%$%$%$%$%$%$%$%$%$%$%$%$%$%$%";
  size_t at = exe.find(marker);
  // The block is 43 bytes long. An empty path tells the caller that no whole block was found, and
  // the test asserts on that before it runs the copy.
  if (at == std::string::npos || at + 43 > exe.size()) return "";
  // The last byte of the block, at offset 42, is the number of the tape software counted from 1,
  // so 2 selects the second entry of ZOB.CMD.
  exe[at + 42] = '2';
  std::string path = dir + "/zob-second";
  // The copy is started as a program and so needs the execute permission.
  WriteFile(path, exe, 0755);
  return path;
}

// The hint names the list this run collected, not a list of the first tape
// software left from an earlier run.
TEST_F(TapeRun, SecondTapeSoftwareCollectsTapeErrAndTheHintNamesIt) {
  std::string copy = CopyWithSecondTapeSoftware(dir);
  ASSERT_FALSE(copy.empty());
  WriteFile(Path("drives/c/SkipList.txt"), "from a run of the first tape software\n");
  WriteFile(Path("ZOB.CMD"), Section("First", " first") + Section("Second", " second"));
  Mode('C', "skiperr");
  Mode('D', "skiperr");
  RunResult run = Go({"3", "/NCD"}, "\r", copy);
  EXPECT_EQ(Calls(), "check second\nbackup 3 C full second\nbackup 3 D full second\ncheck second\n");
  EXPECT_EQ(ReadFile(Path("drives/c/Tape.err")), "skipped on C\nskipped on D\n");
  EXPECT_FALSE(fs::exists(Path("drives/d/Tape.err")));
  EXPECT_TRUE(Contains(run.text, "Files skipped due to SHARE")) << run.text;
  EXPECT_EQ(run.hint, "Error list in C:\\Tape.err" + std::string(13, ' '));
}

TEST_F(TapeRun, OldCollectedListIsDeletedBeforeTheRun) {
  WriteFile(Path("drives/c/SkipList.txt"), "from an earlier run\n");
  RunResult run = Go({"3", "/NCD"});
  EXPECT_FALSE(fs::exists(Path("drives/c/SkipList.txt")));
  // With the old list deleted and no file skipped, the window must not point to a list.
  EXPECT_EQ(run.hint, std::string(38, ' '));
  EXPECT_EQ(run.exitCode, 3);
}

TEST_F(TapeRun, OldCollectedListIsDeletedInUserControlledModeToo) {
  WriteFile(Path("drives/c/SkipList.txt"), "from an earlier run\n");
  // Go cannot be used here: it waits for the results window, and this mode passes from the main
  // screen straight to the reminder.
  Pty pty(Zob({"3", "/NCD", "/T"}));
  ASSERT_TRUE(pty.WaitForText("Next to verify")) << pty.ScreenText();
  pty.Settle();
  pty.Send("g");
  ASSERT_TRUE(pty.WaitForText("back-up your information regularly.")) << pty.ScreenText();
  pty.Send("\r");
  EXPECT_EQ(pty.WaitExit(), 3);
  EXPECT_FALSE(fs::exists(Path("drives/c/SkipList.txt")));
  EXPECT_EQ(Calls(), "");  // no tape software in user-controlled mode
}

// A run that backs up no drive runs no tape software, records nothing, exits
// with 0 and says why in the results window.
TEST_F(TapeRun, RunThatBacksUpNoDriveIsNeverASuccess) {
  struct Case {
    const char* name;
    std::string map;
    std::vector<std::string> args;
    std::string line1, line2;  // rows 9 and 10 of the results window
  } cases[] = {
      {"the first drive is not ready",
       "C: drives/missing\nD: drives/d\n",
       {"3"},
       "No drive to back up:",
       "drive C: is not ready."},
      {"a range typed backwards",
       "C: drives/c\nD: drives/d\nE: drives/e\n",
       {"3", "/DEC"},
       "No drive to back up:",
       "the range E: to C: is empty."},
      {"an unmapped drive", "C: drives/c\n", {"3", "/DQ"}, "No drive to back up:", "there is no drive Q:."},
      {"a blank where the drive letter goes",
       "C: drives/c\n",
       {"3", "/N", "C"},
       "No drive to back up:",
       "no drive letter follows /N."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Path("drives.map"), c.map);
    WriteFile(Path("LastArc.dt"), kNotDue);
    fs::remove(Path("calls.log"));
    RunResult run = Go(c.args);
    EXPECT_EQ(Calls(), "");
    EXPECT_TRUE(Contains(run.title, "Back-up Cancelled")) << run.title;
    EXPECT_EQ(run.text, c.line1 + std::string(38 - c.line1.size(), ' '));
    EXPECT_EQ(run.more, c.line2 + std::string(38 - c.line2.size(), ' '));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ReadFile(Path("LastArc.dt")), kNotDue);
  }
}

// A switch straight after the first drive letter ends the range there: the
// tape software runs for that drive alone.
TEST_F(TapeRun, SwitchAfterTheFirstDriveLetterMeansThatDriveAlone) {
  // (The header line naming the range is drawn a moment before the tape
  // program writes over it, so whether a frame ever showed it is a race:
  // the header of this range is checked on the in-memory screen instead.)
  RunResult run = Go({"3", "/NC/M"});
  EXPECT_EQ(Calls(), "check \nbackup 8 C modified\ncheck \n");
  EXPECT_EQ(run.exitCode, 8);
}

// A back-up command the shell cannot run, or one ended by a signal, is a
// failed drive: the pass stops there and nothing is recorded.
TEST_F(TapeRun, TapeCommandThatCannotRunIsAFailedDrive) {
  struct Case {
    const char* name;
    std::string backup;
    std::string line1, line2;
  } cases[] = {
      {"no such program", "no-such-tape backup %d", "The tape command was not found", "(exit status 127)."},
      {"not executable", "./not-a-program %d", "The tape command could not be run", "(exit status 126)."},
      {"killed", "kill -KILL $$ %d", "The tape command was ended by signal 9", "(Killed)."},
  };
  WriteFile(Path("not-a-program"), "echo never\n", 0644);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Path("LastArc.dt"), kNotDue);
    WriteFile(Path("ZOB.CMD"),
              "TAPESW   Broken\r\necho verify\r\nunused\r\nunused\r\ntrue\r\n" + c.backup + "\r\n");
    RunResult run = Go({"3", "/NCD"});
    EXPECT_TRUE(Contains(run.title, "Back-up Cancelled")) << run.title;
    EXPECT_EQ(run.text, c.line1 + std::string(38 - c.line1.size(), ' '));
    EXPECT_EQ(run.more, c.line2 + std::string(38 - c.line2.size(), ' '));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ReadFile(Path("LastArc.dt")), kNotDue);
  }
}

// With disk statistics a drive with nothing to back up after a drive that
// was written leaves a complete run, as a byte count does without them.
TEST_F(TapeRun, WrittenDriveThenNothingToBackUpIsRecorded) {
  Mode('D', "nofiles");
  RunResult run = Go({"3", "/DCD"});
  EXPECT_EQ(Calls(), "check \nbackup 3 C full\nbackup 3 D full\ncheck \n");
  EXPECT_EQ(run.text.substr(0, 14), "Actual rate:  ") << run.text;
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(History()[2], "\"" + Today() + "*\"");
}

TEST_F(TapeRun, MissingCommandFileAtGoEndsWithZeroAndKeepsTheHistory) {
  // The file is removed before the start, so the main screen must come up without it and the error
  // appears only at Go.
  fs::remove(Path("ZOB.CMD"));
  Pty pty(Zob({"3", "/NCD"}));
  ASSERT_TRUE(pty.WaitForText("Next to verify")) << pty.ScreenText();
  pty.Settle();
  pty.Send("g");
  ASSERT_TRUE(pty.WaitForText("There is an error in the tape")) << pty.ScreenText();
  EXPECT_TRUE(pty.WaitForText("File Error"));
  pty.Settle();
  pty.Send("\r");
  // Enter on the error leads straight to the exit, with no results window and no reminder to
  // answer.
  EXPECT_EQ(pty.WaitExit(), 0);
  EXPECT_EQ(ReadFile(Path("LastArc.dt")), kNotDue);
}

TEST_F(TapeRun, ChildScreenIsShownLiveAndTakesKeys) {
  // A tape program that asks a question and waits for the answer.
  WriteFile(Path("ask.sh"),
            "printf '\\033[10;1HReplace the tape? '\n"
            "read answer\n"
            "echo \"answer $answer\" >> calls.log\n");
  std::string file =
      "TAPESW   Asking\r\n"
      "echo verify\r\nunused\r\nunused\r\ntrue\r\n"
      "sh ask.sh\r\n";
  WriteFile(Path("ZOB.CMD"), file);
  Pty pty(Zob({"3", "/NC"}));
  ASSERT_TRUE(pty.WaitForText("Next to verify")) << pty.ScreenText();
  pty.Settle();
  pty.Send("g");
  ASSERT_TRUE(pty.WaitForTextAt(10, 1, "Replace the tape? ")) << pty.ScreenText();
  EXPECT_TRUE(pty.WaitForTextAt(1, 1, "Complete back-up  1 drives (C through C).")) << pty.ScreenText();
  pty.Send("yes\r");
  ASSERT_TRUE(pty.WaitForText("Total time:")) << pty.ScreenText();
  EXPECT_EQ(Calls(), "answer yes\n");
  pty.Send("\r");
  ASSERT_TRUE(pty.WaitForText("back-up your information regularly.")) << pty.ScreenText();
  pty.Send("\r");
  EXPECT_EQ(pty.WaitExit(), 3);
}

TEST_F(TapeRun, HeaderIsShownBeforeTheTapeSoftwarePrintsAnything) {
  WriteFile(Path("ZOB.CMD"), "TAPESW   Quiet\r\necho verify\r\nunused\r\nunused\r\ntrue\r\nsleep 2\r\n");
  Pty pty(Zob({"3", "/NC"}));
  ASSERT_TRUE(pty.WaitForText("Date Made")) << pty.ScreenText();
  pty.Settle();
  pty.Send("g");
  EXPECT_TRUE(pty.WaitForTextAt(1, 1, "Complete back-up  1 drives (C through C).", 1500)) << pty.ScreenText();
  EXPECT_TRUE(pty.WaitForTextAt(2, 1, "Quiet", 100)) << pty.ScreenText();
  ASSERT_TRUE(pty.WaitForText("Total time:")) << pty.ScreenText();
  pty.Send("\r");
  ASSERT_TRUE(pty.WaitForText("back-up your information regularly.")) << pty.ScreenText();
  pty.Send("\r");
  EXPECT_EQ(pty.WaitExit(), 3);
}

}  // namespace
}  // namespace zobtest
