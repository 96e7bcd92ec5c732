#include "app/history_file.h"
#include "app/history_steps.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/program_exit.h"
#include "console/clock.h"
#include "console/console.h"
#include "model/history.h"
#include "model/run_fixture.h"
#include "model/run_state.h"

namespace zob {
namespace {

Console& con = TestConsole();

using testing::ReadFileText;
using testing::WriteFileText;

const std::string kNeverLine = "Never      \r\n";

std::string Quoted(const std::vector<std::string>& records) {
  std::string text;
  for (const auto& r : records) text += "\"" + r + "\"\r\n";
  return text;
}

class History : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = InstallScriptedBackend();
    testing::FixDate(2026, 3, 10);
    Start(2);
  }
  void TearDown() override { con.clock().SetLocalTimeSource({}); }
  // A fresh start with this number of sets from the configuration.
  void Start(int highestSet, bool modifiedOnly = false) {
    rs = RunState{};
    rs.rotation.highestSet = highestSet;
    rs.MaxHighestSet = 6;
    rs.ModifiedOnly = modifiedOnly;
    rs.WindowTop = 5;
  }
  std::string File() const { return ReadFileText(kHistoryFile); }

  testing::TempCwd cwd;
  std::shared_ptr<ScriptedBackend> backend;
  RunState rs;
};

TEST_F(History, RotationOverSuccessiveDays) {
  // Three sets, one recorded run a day: sets 1 2 3 1 2 3 1 2 3, verified on
  // runs 3, 5, 7 (sets 3, 2, 1) and run 9 (set 3 again).
  const int wantSet[] = {1, 2, 3, 1, 2, 3, 1, 2, 3};
  const bool wantVerify[] = {false, false, true, false, true, false, true, false, true};
  for (int run = 0; run < 9; ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    testing::FixDate(2026, 3, 10 + run);
    Start(2);
    testing::ReadHistoryInto(rs);
    EXPECT_EQ(rs.rotation.currentSet + 1, wantSet[run]);
    EXPECT_EQ(rs.rotation.currentSet == rs.rotation.verifySet, wantVerify[run]);
    EXPECT_EQ(rs.rotation.nextVerifySet, rs.rotation.verifySet);
    testing::WriteHistoryOf(rs, con.clock());
  }
  // After run 9 (03-18): set 3 verified today, sets 1 and 2 from earlier runs.
  EXPECT_EQ(File(), Quoted({"03-16-2026V", "03-17-2026X", "03-18-2026+", "Never      ", "Never      ",
                            "Never      ", "Never      ", "Never      "}));
}

TEST_F(History, MissingFileIsCreatedAndFirstBackupGoesToSetOne) {
  testing::ReadHistoryInto(rs);
  std::string want;
  for (int i = 0; i < 8; ++i) want += kNeverLine;
  EXPECT_EQ(File(), want);
  for (const auto& r : rs.History) EXPECT_EQ(r, kNeverUsed);
  EXPECT_EQ(rs.rotation.lastBackupSet, 2);
  EXPECT_EQ(rs.rotation.lastVerifiedSet, -1);
  EXPECT_EQ(rs.rotation.verifySet, 2);
  EXPECT_EQ(rs.rotation.currentSet, 0);
  EXPECT_EQ(rs.rotation.nextVerifySet, 2);
}

TEST_F(History, EmptyFileIsTreatedLikeAMissingOne) {
  WriteFileText(kHistoryFile, "");
  testing::ReadHistoryInto(rs);
  EXPECT_EQ(File().size(), 8 * kNeverLine.size());
  EXPECT_EQ(rs.rotation.lastBackupSet, 2);
}

TEST_F(History, ShortFileIsCompletedAndRewritten) {
  WriteFileText(kHistoryFile, "\"03-01-2026*\"\r\n\"02-01-2026V\"\r\n");
  testing::ReadHistoryInto(rs);
  EXPECT_EQ(File(), "03-01-2026*\r\n02-01-2026V\r\n" + std::string() + kNeverLine + kNeverLine + kNeverLine +
                        kNeverLine + kNeverLine + kNeverLine);
  EXPECT_EQ(rs.rotation.lastBackupSet, 0);
  EXPECT_EQ(rs.rotation.lastVerifiedSet, 1);
  EXPECT_EQ(rs.rotation.verifySet, 0);
}

TEST_F(History, RecordFormsAndLineEndsReadAlike) {
  const std::vector<std::string> want = {"03-01-2026X", "03-02-2026+", "02-20-2026V", kNeverUsed,
                                         kNeverUsed,    kNeverUsed,    kNeverUsed,    "01-05-2026A"};
  const std::string unquoted = "03-01-2026X\r\n03-02-2026+\r\n02-20-2026V\r\n" + kNeverLine + kNeverLine +
                               kNeverLine + kNeverLine + "01-05-2026A\r\n";
  std::string lf = unquoted;
  for (size_t p; (p = lf.find('\r')) != std::string::npos;) lf.erase(p, 1);
  std::string mixed = "  \"03-01-2026X\"\n03-02-2026+\r\n\"02-20-2026V\"\r\n" + kNeverLine +
                      "\"Never      \"\n" + kNeverLine + kNeverLine + "   01-05-2026A";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"quoted CR LF", Quoted(want)},
      {"unquoted CR LF", unquoted},
      {"unquoted LF", lf},
      {"mixed, leading blanks, no final line end", mixed},
      {"lines after the eighth", Quoted(want) + "\"09-09-2026*\"\r\ngarbage\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileText(kHistoryFile, c.text);
    Start(2);
    testing::ReadHistoryInto(rs);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(rs.History[i], want[i]) << i;
    EXPECT_EQ(rs.rotation.lastBackupSet, 1);
    EXPECT_EQ(rs.rotation.verified,
              (std::array<bool, 8>{false, true, true, false, false, false, false, false}));
    EXPECT_EQ(File(), c.text);  // nothing rewritten
  }
}

TEST_F(History, WrittenFileReadsBackTheSame) {
  WriteFileText(kHistoryFile, Quoted({"03-01-2026*", "02-01-2026V", "Never      ", "Never      ",
                                      "Never      ", "Never      ", "Never      ", "Never      "}));
  testing::ReadHistoryInto(rs);
  testing::WriteHistoryOf(rs, con.clock());
  std::string written = File();
  Start(2);
  testing::ReadHistoryInto(rs);
  EXPECT_EQ(File(), written);
  EXPECT_EQ(rs.History[1], "03-10-2026*");
  EXPECT_EQ(rs.History[0], "03-01-2026X");
  EXPECT_EQ(rs.History[2], kNeverUsed);
}

TEST_F(History, SameDayTwiceTheLowerIndexIsTheLastBackup) {
  WriteFileText(kHistoryFile, Quoted({"03-10-2026*", "03-10-2026X", "03-01-2026X", "Never      ",
                                      "Never      ", "Never      ", "Never      ", "Never      "}));
  testing::ReadHistoryInto(rs);
  EXPECT_EQ(rs.rotation.lastBackupSet, 0);
  EXPECT_EQ(rs.rotation.currentSet, 1);  // set 2 is offered again
}

TEST_F(History, SameDayTwiceTheSetMarkedLastIsTheLastBackup) {
  struct Case {
    std::string set1, set2, modified;
    bool modifiedOnly;
    int last;
  } cases[] = {
      {"03-10-2026X", "03-10-2026*", "Never      ", false, 1},
      {"03-10-2026X", "03-10-2026+", "Never      ", false, 1},
      {"03-10-2026V", "03-10-2026X", "03-10-2026C", true, 7},
      {"03-10-2026X", "03-10-2026*", "03-10-2026A", true, 1},
      {"03-10-2026X", "03-09-2026*", "Never      ", false, 0},  // only ties change
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set1 + " " + c.set2 + " " + c.modified);
    Start(2, c.modifiedOnly);
    WriteFileText(kHistoryFile, Quoted({c.set1, c.set2, "Never      ", "Never      ", "Never      ",
                                        "Never      ", "Never      ", c.modified}));
    testing::ReadHistoryInto(rs);
    EXPECT_EQ(rs.rotation.lastBackupSet, c.last);
  }
}

TEST_F(History, ModifiedFilesTape) {
  const std::vector<std::string> records = {"03-01-2026*", "02-01-2026X", "01-01-2026V", kNeverUsed,
                                            kNeverUsed,    kNeverUsed,    kNeverUsed,    "03-05-2026C"};
  // With /M the record of the Modified Files tape takes part.
  WriteFileText(kHistoryFile, Quoted(records));
  Start(2, true);
  testing::ReadHistoryInto(rs);
  EXPECT_EQ(rs.rotation.lastBackupSet, 7);
  EXPECT_EQ(rs.rotation.currentSet, 7);
  EXPECT_EQ(rs.rotation.lastVerifiedSet, 2);  // the Modified Files tape never counts here
  testing::WriteHistoryOf(rs, con.clock());
  EXPECT_EQ(File(), Quoted({"03-01-2026X", "02-01-2026X", "01-01-2026V", kNeverUsed, kNeverUsed, kNeverUsed,
                            kNeverUsed, "03-10-2026C"}));

  // Verified when VerifySet is 7.
  WriteFileText(kHistoryFile, Quoted(records));
  Start(2, true);
  testing::ReadHistoryInto(rs);
  rs.rotation.verifySet = 7;
  testing::WriteHistoryOf(rs, con.clock());
  EXPECT_NE(File().find("\"03-10-2026D\"\r\n"), std::string::npos);

  // Without /M a later date on record 7 does not count, and C / D are demoted.
  for (auto [mark, demoted] : {std::pair{'C', 'A'}, std::pair{'D', 'B'}}) {
    auto r = records;
    r[7] = std::string("03-05-2026") + mark;
    WriteFileText(kHistoryFile, Quoted(r));
    Start(2);
    testing::ReadHistoryInto(rs);
    EXPECT_EQ(rs.rotation.lastBackupSet, 0);
    EXPECT_EQ(rs.rotation.currentSet, 1);
    testing::WriteHistoryOf(rs, con.clock());
    EXPECT_NE(File().find(std::string("\"03-05-2026") + demoted + "\"\r\n"), std::string::npos);
  }
}

TEST_F(History, GoodVerifiedRunMarksOnlyThatSet) {
  WriteFileText(kHistoryFile, Quoted({"03-01-2026+", "03-02-2026*", "02-01-2026X", kNeverUsed, kNeverUsed,
                                      kNeverUsed, kNeverUsed, "01-01-2026D"}));
  testing::ReadHistoryInto(rs);
  rs.rotation.currentSet = 2;
  rs.rotation.verifySet = 2;
  testing::WriteHistoryOf(rs, con.clock());
  EXPECT_EQ(File(), Quoted({"03-01-2026V", "03-02-2026X", "03-10-2026+", kNeverUsed, kNeverUsed, kNeverUsed,
                            kNeverUsed, "01-01-2026B"}));
}

TEST_F(History, MoreSetsThanConfigured) {
  WriteFileText(kHistoryFile, Quoted({"03-01-2026X", "03-02-2026X", "03-03-2026V", "03-04-2026X",
                                      "03-05-2026*", kNeverUsed, kNeverUsed, kNeverUsed}));
  Start(2);
  testing::ReadHistoryInto(rs);
  EXPECT_EQ(rs.rotation.highestSet, 2);
  EXPECT_EQ(rs.rotation.lastBackupSet, 4);
  EXPECT_EQ(rs.rotation.currentSet, 0);
  EXPECT_EQ(rs.rotation.lastVerifiedSet, 2);
  EXPECT_EQ(rs.rotation.verifySet, 1);
}

TEST_F(History, NumberOfSetsFromTheHistory) {
  const struct {
    const char* name;
    int configured;
    std::vector<std::string> records;
    int highestSet;
    int lastBackup;
  } cases[] = {
      // A leading 1 and a never-used first record: three sets, starting with set 1.
      {"one set, nothing used", 0, {}, 2, 2},
      // A leading 1: the first never-used record after set 2 settles two sets.
      {"one set, two used", 0, {"03-01-2026X", "03-02-2026*"}, 1, 1},
      {"history beyond the maximum", 9, {"03-01-2026X"}, 6, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto records = c.records;
    records.resize(8, kNeverUsed);
    WriteFileText(kHistoryFile, Quoted(records));
    Start(c.configured);
    testing::ReadHistoryInto(rs);
    EXPECT_EQ(rs.rotation.highestSet, c.highestSet);
    EXPECT_EQ(rs.rotation.lastBackupSet, c.lastBackup);
  }
}

TEST_F(History, UnknownStatusAndGarbage) {
  WriteFileText(kHistoryFile,
                "\"03-09-2026Q\"\r\n"         // unknown letter: not verified, date counts
                "\"not a date at allV\"\r\n"  // verified, but no date
                "\x01\x02\xff\xfe\r\n"        // binary junk
                "\"\"\r\n"                    // an empty record
                "\"12-31-2099*\r\n"           // no closing quote, year past the range
                "\"Never      \"\r\n\"Never      \"\r\n\"Never      \"\r\n");
  Start(6);
  testing::ReadHistoryInto(rs);
  EXPECT_FALSE(rs.rotation.verified[0]);
  EXPECT_TRUE(rs.rotation.verified[1]);
  EXPECT_EQ(rs.History[3], kNeverUsed);
  EXPECT_EQ(rs.History[4], "12-31-2099*");
  EXPECT_EQ(rs.rotation.lastBackupSet, 4);  // the year is taken as the last one of the range
  EXPECT_EQ(rs.rotation.currentSet, 5);
  testing::WriteHistoryOf(rs, con.clock());
  std::string f = File();
  EXPECT_NE(f.find("\"03-09-2026Q\"\r\n"), std::string::npos);
  EXPECT_NE(f.find("\"\x01\x02\xff\xfe\"\r\n"), std::string::npos);
  EXPECT_NE(f.find("\"12-31-2099X\"\r\n"), std::string::npos);
  EXPECT_NE(f.find("\"03-10-2026*\"\r\n"), std::string::npos);
}

TEST_F(History, FailedWriteIsReportedAndKeepsTheOldFile) {
  const std::string old = Quoted(
      {"03-01-2026*", kNeverUsed, kNeverUsed, kNeverUsed, kNeverUsed, kNeverUsed, kNeverUsed, kNeverUsed});
  WriteFileText(kHistoryFile, old);
  testing::ReadHistoryInto(rs);
  {
    testing::FileSizeLimit full(40);  // the disk fills up part-way
    try {
      testing::WriteHistoryOf(rs, con.clock());
      ADD_FAILURE() << "no error reported";
    } catch (const FatalError& e) {
      EXPECT_NE(std::string(e.what()).find(kHistoryFile), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(File(), old);
  for (const auto& entry : std::filesystem::directory_iterator("."))
    EXPECT_EQ(entry.path().filename().string(), kHistoryFile);  // no temporary left behind
}

TEST_F(History, UnreadableFileIsReportedNotReplaced) {
  std::filesystem::create_directory(kHistoryFile);
  EXPECT_THROW(testing::ReadHistoryInto(rs), FatalError);
  EXPECT_TRUE(std::filesystem::is_directory(kHistoryFile));
}

TEST_F(History, FailedCreateIsReported) {
  testing::FileSizeLimit full(10);
  EXPECT_THROW(testing::ReadHistoryInto(rs), FatalError);
}

}  // namespace
}  // namespace zob
