// The command file, the drive range, the rate, the verification marks, the
// drive map and the history file, through the real program with the
// fixture tape software (tests/fixtures/tape/tape.sh).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace zobtest {
namespace {

namespace fs = std::filesystem;

const std::string kTape = std::string("sh ") + ZOB_SOURCE_DIR + "/tests/fixtures/tape/tape.sh";

// A section whose first command line starts with lead (a tab, say).
std::string Section(const std::string& lead = "") {
  return "TAPESW   Fixture Tape\r\n"
         "* fixture tape software\r\n" +
         lead + kTape + " verify %d\r\n" +
         "unused\r\n"
         "unused\r\n" +
         kTape + " check\r\n" + kTape + " backup %s %d full\r\n" + kTape + " backup %s %d append\r\n" +
         kTape + " backup %s %d modified\r\n" + kTape + " backup %s %d modified-append\r\n";
}

const std::string kNever = "Never      ";
std::string Rest(int records) {
  std::string text;
  for (int i = 0; i < records; ++i) text += kNever + "\r\n";
  return text;
}
// Three sets, set 2 made last, nothing verified: set 3 is offered and due.
const std::string kDue = "03-01-2026X\r\n03-02-2026*\r\n" + Rest(6);
// Set 3 verified: set 3 is offered, set 2 is due.
const std::string kNotDue = "03-01-2026X\r\n03-02-2026*\r\n02-27-2026V\r\n" + Rest(5);

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct RunResult {
  std::string title, time, text;
  bool verifyBox = false;
  int exitCode = -1;
};

class Fidelity : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir("zob-fidelity");
    for (const char* d : {"c", "d", "e"}) fs::create_directories(dir + "/drives/" + d);
    WriteFile(Path("drives.map"), "C: drives/c\nD: drives/d\nE: drives/e\n");
    WriteFile(Path("ZOB.CMD"), Section());
    WriteFile(Path("LastArc.dt"), kNotDue);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string Path(const std::string& name) const { return dir + "/" + name; }
  void Mode(char drive, const std::string& words) { WriteFile(Path(std::string("mode.") + drive), words); }
  std::string Calls() const { return fs::exists(Path("calls.log")) ? ReadFile(Path("calls.log")) : ""; }
  std::vector<std::string> History() const { return Lines(ReadFile(Path("LastArc.dt"))); }
  Options Zob(std::vector<std::string> args, bool withMap = true) const {
    Options o;
    o.args = std::move(args);
    o.cwd = dir;
    if (withMap) o.env = {"ZOB_DRIVES=" + Path("drives.map")};
    return o;
  }
  static void WaitForMainScreen(Pty& pty) {
    ASSERT_TRUE(pty.WaitForTextAt(2, 33, "Cancel")) << pty.ScreenText();
    ASSERT_TRUE(pty.WaitForText("Date Made")) << pty.ScreenText();
    pty.Settle();
  }

  // Go, Enter on the "Insert Tape #1" box if it comes, the results window
  // read, then Enter on it and on the exit reminder.
  RunResult Go(std::vector<std::string> args, Pty* started = nullptr) {
    RunResult run;
    std::unique_ptr<Pty> own;
    if (started == nullptr) {
      own = std::make_unique<Pty>(Zob(std::move(args)));
      started = own.get();
      WaitForMainScreen(*started);
    }
    Pty& pty = *started;
    pty.Send("g");
    for (int i = 0; i < 100; ++i) {
      if (pty.WaitForText("Insert Tape #1", 100)) {
        run.verifyBox = true;
        pty.Settle();
        pty.Send("\r");
        break;
      }
      if (pty.WaitForText("Total time:", 1)) break;
    }
    EXPECT_TRUE(pty.WaitForText("Total time:", 10000)) << pty.ScreenText();
    pty.Settle();
    run.title = pty.RowText(5);
    run.time = pty.RowText(7).substr(34, 8);
    run.text = pty.RowText(9).substr(21);
    pty.Send("\r");
    EXPECT_TRUE(pty.WaitForText("back-up your information regularly.")) << pty.ScreenText();
    pty.Settle();
    pty.Send("\r");
    run.exitCode = pty.WaitExit();
    return run;
  }

  std::string dir;
};

TEST_F(Fidelity, ATabIndentedFirstCommandLineIsACommand) {
  WriteFile(Path("ZOB.CMD"), Section("\t"));
  WriteFile(Path("LastArc.dt"), kDue);
  RunResult run = Go({"3", "/NC"});
  EXPECT_TRUE(run.verifyBox);
  EXPECT_EQ(Calls(), "check \nbackup 3 C full\ncheck \nverify C\n");
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(History()[2], "\"" + Today() + "+\"");
}

TEST_F(Fidelity, AReversedRangeCoversTheLettersNamed) {
  RunResult run = Go({"3", "/NEC"});
  EXPECT_EQ(Calls(), "check \nbackup 3 C full\nbackup 3 D full\nbackup 3 E full\ncheck \n");
  EXPECT_EQ(run.exitCode, 3);
}

TEST_F(Fidelity, WithDiskStatisticsTheRateComesFromTheUsedSpace) {
  // The tape software leaves a byte count on row 5 that is read only with
  // /N or /M: here the rate is the used space of drive C over the time.
  Mode('C', "bytes=1");
  Pty pty(Zob({"3", "/DCC"}));
  WaitForMainScreen(pty);
  // the used total, format B at row 20 column 21 ("%" and all digits when long)
  std::string usedText = pty.RowText(20).substr(20);
  usedText = usedText.substr(0, usedText.find("Mb"));
  if (usedText.find('%') != std::string::npos) usedText.erase(0, usedText.find('%') + 1);
  const double usedMb = std::stod(usedText);
  RunResult run = Go({}, &pty);
  ASSERT_EQ(run.text.substr(0, 14), "Actual rate:  ") << run.text;
  int h = 0, m = 0, s = 0;
  ASSERT_EQ(std::sscanf(run.time.c_str(), "%d:%d:%d", &h, &m, &s), 3) << run.time;
  const int seconds = std::max(1, h * 3600 + m * 60 + s);
  const double want = usedMb * 60.0 / seconds;
  const size_t unit = run.text.find(" Mb/minute");
  if (want >= 1.0) {
    ASSERT_NE(unit, std::string::npos) << run.text;
    EXPECT_NEAR(std::stod(run.text.substr(14, unit - 14)), want, 0.06 * 60.0 / seconds + 0.001)
        << run.text << " used " << usedText;
  } else {
    EXPECT_TRUE(Contains(run.text, " kB/minute")) << run.text;
  }
  EXPECT_EQ(run.exitCode, 3);
}

TEST_F(Fidelity, NoVerifiedMarkWithoutAVerification) {
  struct Case {
    const char* name;
    std::string modeC, modeD;
    bool verifyBox;
    std::string calls;
    std::string set3;  // the record of set 3 afterwards
    int exitCode;
  } cases[] = {
      {"verified", "", "", true, "check \nbackup 3 C full\nbackup 3 D full\ncheck \nverify C\nverify D\n",
       "\"" + Today() + "+\"", 3},
      // The last drive skipped files: the pass ends before the verification.
      {"last drive skipped files", "", "skip", false, "check \nbackup 3 C full\nbackup 3 D full\ncheck \n",
       "\"" + Today() + "*\"", 0},
      // Nothing to back up anywhere: nothing verified, nothing recorded.
      {"no files on any drive", "nofiles", "nofiles", false,
       "check \nbackup 3 C full\nbackup 3 D full\ncheck \n", kNever, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(Path("calls.log"));
    fs::remove(Path("drives/c/SkipList.txt"));
    WriteFile(Path("LastArc.dt"), kDue);
    Mode('C', c.modeC);
    Mode('D', c.modeD);
    RunResult run = Go({"3", "/NCD"});
    EXPECT_EQ(run.verifyBox, c.verifyBox);
    EXPECT_EQ(Calls(), c.calls);
    ASSERT_EQ(History().size(), 8u);
    EXPECT_EQ(History()[2], c.set3);
    EXPECT_EQ(run.exitCode, c.exitCode);
  }
  EXPECT_EQ(ReadFile(Path("LastArc.dt")), kDue);  // the last case left it as it was
}

TEST_F(Fidelity, ProblemsInTheDriveMapAreShownOnceAtStart) {
  WriteFile(Path("ZOB.DRV"), "C: drives/c\nD drives/d\nC: drives/e\n* a comment\n");
  Pty pty(Zob({"3"}, false));
  ASSERT_TRUE(pty.WaitForText("Drive Map")) << pty.ScreenText();
  ASSERT_TRUE(pty.WaitForText("\xAE Ok \xAF")) << pty.ScreenText();  // drawn last
  pty.Settle();
  std::string all;
  for (int row = 1; row <= 25; ++row) all += pty.RowText(row);
  EXPECT_TRUE(Contains(all, "ZOB.DRV, line 2: expected a drive letter")) << pty.ScreenText();
  EXPECT_TRUE(Contains(all, "ZOB.DRV, line 3: drive C: is named twice")) << pty.ScreenText();
  EXPECT_TRUE(Contains(all, "\xAE Ok \xAF")) << pty.ScreenText();
  pty.Send("\r");
  WaitForMainScreen(pty);
  EXPECT_EQ(pty.ScreenText().find("Drive Map"), std::string::npos);
  EXPECT_EQ(pty.RowText(7).substr(6, 2), "C:");  // the good line is used
  EXPECT_NE(pty.RowText(7).find("Mb"), std::string::npos) << pty.RowText(7);
  pty.Send("\x1b");
  EXPECT_EQ(pty.WaitExit(), 99);
}

TEST_F(Fidelity, AMissingMappedDirectoryOrAPlainFileIsADriveNotReady) {
  WriteFile(Path("drives.map"), "C: drives/c\nD: drives/missing\nE: plain-file\n");
  WriteFile(Path("plain-file"), "not a directory");
  Pty pty(Zob({"3"}));
  WaitForMainScreen(pty);
  EXPECT_EQ(pty.RowText(8).substr(11, 15), "Drive Not Ready") << pty.ScreenText();
  EXPECT_EQ(pty.CellAt(8, 12).attr, 0x78);
  // a plain file is no drive that is ready either
  EXPECT_EQ(pty.RowText(9).substr(11, 15), "Drive Not Ready") << pty.ScreenText();
  EXPECT_EQ(pty.CellAt(9, 12).attr, 0x78);
  pty.Send("\x1b");
  EXPECT_EQ(pty.WaitExit(), 99);
}

// Texts longer than their windows are clipped to their rows; a word longer
// than a message box is broken at its width. Every frame stays whole.
TEST_F(Fidelity, LongTextsStayInsideTheirWindows) {
  const std::string name(65, 'N');
  WriteFile(Path("ZOB.CMD"), "TAPESW   " + name + "\r\necho v\r\nx\r\nx\r\ntrue\r\necho b\r\n");
  {
    Pty pty(Zob({"3", "/T"}));
    WaitForMainScreen(pty);
    for (int row = 19; row <= 22; ++row)
      EXPECT_EQ(pty.RowText(row)[43], '\xB3') << row << "\n"
                                              << pty.ScreenText();  // the back-up window's frame
    EXPECT_EQ(pty.RowText(20).substr(4, 5), "TOTAL") << pty.ScreenText();
    EXPECT_EQ(pty.RowText(20)[37], '\xB3') << pty.ScreenText();  // the disk window's frame
    EXPECT_EQ(pty.RowText(20).substr(44, 32), "Software\xFA" + std::string(23, 'N')) << pty.ScreenText();
    EXPECT_EQ(pty.RowText(19).substr(44, 32), "Type\xFAUser controlled (/T)/Overwr") << pty.ScreenText();
    pty.Send("s");
    ASSERT_TRUE(pty.WaitForText("ZOB Set-up")) << pty.ScreenText();
    pty.Settle();
    const std::string row = pty.RowText(10);
    EXPECT_EQ(row[9], '\xB3') << pty.ScreenText();   // the set-up window's left frame
    EXPECT_EQ(row[69], '\xB3') << pty.ScreenText();  // and its right one
    EXPECT_EQ(row.substr(11, 57), "Tape Software\xFA" + std::string(43, 'N')) << pty.ScreenText();
  }
  // A line of the drive map with a path far longer than the note is wide.
  const std::string path = "drives/" + std::string(70, 'p');
  WriteFile(Path("ZOB.DRV"), "C: drives/c\nD " + path + "\n");
  Pty pty(Zob({"3"}, false));
  ASSERT_TRUE(pty.WaitForText("\xAE Ok \xAF")) << pty.ScreenText();
  pty.Settle();
  std::string inside;
  int top = 0;
  for (int row = 1; row <= 25 && top == 0; ++row)
    if (pty.RowText(row).find("Drive Map") != std::string::npos) top = row;
  ASSERT_GT(top, 0) << pty.ScreenText();
  for (int row = top + 1; pty.RowText(row)[7] == '\xB3'; ++row) {
    EXPECT_EQ(pty.RowText(row)[70], '\xB3') << row << "\n" << pty.ScreenText();  // the right frame
    inside += pty.RowText(row).substr(9, 60);
  }
  std::string words;
  for (char ch : inside)
    if (ch != ' ') words += ch;
  EXPECT_NE(words.find("D" + path), std::string::npos) << "nothing of the path is lost\n" << pty.ScreenText();
}

TEST_F(Fidelity, AHistoryThatIsADirectoryIsNamedAsSuch) {
  fs::remove(Path("LastArc.dt"));
  fs::create_directory(Path("LastArc.dt"));
  Pty pty(Zob({"3"}));
  EXPECT_EQ(pty.WaitExit(), 0);
  EXPECT_TRUE(Contains(pty.Output(), "LastArc.dt is a directory")) << pty.Output();
  EXPECT_FALSE(Contains(pty.Output(), "not saved")) << pty.Output();
  EXPECT_TRUE(fs::is_directory(Path("LastArc.dt")));
}

}  // namespace
}  // namespace zobtest
