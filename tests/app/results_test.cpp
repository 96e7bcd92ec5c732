#include "app/results.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "base/drive_map.h"
#include "console/console.h"
#include "model/run_fixture.h"
#include "model/run_state.h"

namespace zob {
namespace {

Console& con = TestConsole();

using testing::ReadFileText;
using testing::RowText;
using testing::WriteFileText;

TEST(ElapsedTime, Table) {
  const struct {
    const char* start;
    const char* end;
    int h, m, s;
  } cases[] = {
      {"10:00:00", "11:05:09", 1, 5, 9},    {"23:59:50", "00:00:20", 0, 0, 30},
      {"08:15:30", "08:15:30", 0, 0, 0},    {"00:00:00", "23:59:59", 23, 59, 59},
      {"12:00:00", "11:59:59", 23, 59, 59}, {"22:30:00", "01:45:10", 3, 15, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " to " + c.end);
    const Elapsed e = ElapsedTime(c.start, c.end);
    EXPECT_EQ(e.hours, c.h);
    EXPECT_EQ(e.minutes, c.m);
    EXPECT_EQ(e.seconds, c.s);
  }
}

class Results : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = InstallScriptedBackend();
    std::filesystem::create_directories("c");
    rs.Drives.dirs['C'] = cwd.dir() + "/c";
  }
  // The results of a run that ended so; the outcome as it counts.
  OutcomeCode Show(OutcomeCode outcome, int64_t bytes, bool diskStats, bool modifiedOnly, int h, int m,
                   int s) {
    rs.TotalBytes = bytes;
    const RunOutcome decided = DecideOutcome({outcome, bytes, diskStats, modifiedOnly});
    backend->Key(keys::Enter);
    ShowResults(con, rs, decided, {h, m, s});
    EXPECT_TRUE(backend->Done());
    return decided.counted;
  }
  testing::TempCwd cwd;
  std::shared_ptr<ScriptedBackend> backend;
  RunState rs;
};

TEST_F(Results, RateLines) {
  const struct {
    int64_t bytes;
    int h, m, s;
    const char* rate;
  } cases[] = {
      {2621440, 0, 1, 0, "  2.500 Mb/minute"},          // 2.5 Mb a minute
      {786432, 0, 1, 0, "    750 kB/minute"},           // 0.75 Mb a minute
      {0, 0, 3, 0, "      0 kB/minute"},                // nothing reported
      {1048576, 0, 0, 0, " 60.000 Mb/minute"},          // no time at all: over one second
      {1048157, 0, 1, 0, "  1,000 kB/minute"},          // 0.9996 Mb rounds to 1,000 kB
      {1048576LL * 600, 1, 0, 0, " 10.000 Mb/minute"},  // hours count
      {1048576LL * 1500, 0, 0, 30, "3000.000 Mb/minute"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    Show(kCompleted, c.bytes, true, false, c.h, c.m, c.s);
    std::string want = std::string("Actual rate:  ") + c.rate;
    EXPECT_EQ(RowText(9, 22, 21 + static_cast<int>(want.size())), want);
  }
}

TEST_F(Results, TitlesOutcomesAndTime) {
  const int64_t some = 5000000;
  const struct {
    const char* name;
    OutcomeCode outcome;
    int64_t bytes;
    bool diskStats, modifiedOnly;
    const char* title;
    const char* line;  // row 9 from column 22; empty: the rate
    OutcomeCode outcomeAfter;
  } cases[] = {
      {"complete", kCompleted, some, true, false, "Back-up Complete", "", kCompleted},
      {"no files", kNoFiles, 0, true, false, "Back-up Cancelled", "No files to back-up.", kNoFiles},
      {"skipped", kFilesSkipped, some, true, false, "Back-up Cancelled", "Files skipped due to SHARE",
       kFilesSkipped},
      {"cancelled", kCancelled, some, true, false, "Back-up Cancelled", "Cancelled by operator.", kCancelled},
      {"no tape", kNoTape, 0, false, false, "Back-up Cancelled", "No tape in drive.", kNoTape},
      // The tape software reported bytes: the run counts as complete.
      {"/N, last drive had no files", kNoFiles, some, false, false, "Back-up Cancelled", "", kCompleted},
      {"/M, files skipped", kFilesSkipped, some, true, true, "Back-up Cancelled", "", kCompleted},
      {"/N, nothing reported", kNoFiles, 0, false, false, "Back-up Cancelled", "No files to back-up.",
       kNoFiles},
      // A cancel stays a cancel even with a byte count.
      {"/N, cancelled part-way", kCancelled, some, false, false, "Back-up Cancelled",
       "Cancelled by operator.", kCancelled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend = InstallScriptedBackend();
    const OutcomeCode counted = Show(c.outcome, c.bytes, c.diskStats, c.modifiedOnly, 1, 5, 9);
    EXPECT_NE(RowText(5).find(c.title), std::string::npos) << RowText(5);
    EXPECT_EQ(RowText(7, 22, 42), "Total time:  01:05:09");
    std::string line = *c.line ? c.line : "Actual rate:  ";
    EXPECT_EQ(RowText(9, 22, 21 + static_cast<int>(line.size())), line);
    EXPECT_EQ(con.ReadCell(9, 22, true), 14 + 16);
    EXPECT_EQ(counted, c.outcomeAfter);
  }
}

TEST_F(Results, SkipListHint) {
  const std::string hint = "Error list in C:\\SkipList.txt";
  const int last = 21 + static_cast<int>(hint.size());
  rs.SkipListName = ":\\SkipList.txt";
  Show(kFilesSkipped, 0, true, false, 0, 0, 5);
  EXPECT_EQ(RowText(11, 22, last), std::string(hint.size(), ' '));

  WriteFileText("c/SkipList.txt", "C:\\locked.dat\r\n");
  backend = InstallScriptedBackend();
  Show(kFilesSkipped, 0, true, false, 0, 0, 5);
  EXPECT_EQ(RowText(11, 22, last), hint);
  EXPECT_EQ(con.ReadCell(11, 22, true), 15 + 16);

  // The second tape software's list is the one named; a list of the first
  // left from an earlier run is not.
  WriteFileText("c/Tape.err", "x\r\n");
  rs.SkipListName = ":\\Tape.err";
  backend = InstallScriptedBackend();
  Show(kFilesSkipped, 0, true, false, 0, 0, 5);
  EXPECT_EQ(RowText(11, 22, last), "Error list in C:\\Tape.err    ");
}

class SkipLists : public ::testing::Test {
 protected:
  void SetUp() override {
    rs.SkipListName = ":\\SkipList.txt";
    for (const char* d : {"c", "d", "e"}) std::filesystem::create_directories(d);
    map.dirs['C'] = cwd.dir() + "/c";
    map.dirs['D'] = cwd.dir() + "/d";
    map.dirs['E'] = cwd.dir() + "/e";
    map.dirs['F'] = cwd.dir() + "/c/";  // the same directory as C
  }
  bool Exists(const std::string& p) { return std::filesystem::exists(p); }
  testing::TempCwd cwd;
  DriveMap map;
  RunState rs;
};

TEST_F(SkipLists, JoinedOnCAndDeletedOnTheDrive) {
  WriteFileText("c/SkipList.txt", "C:\\pagefile\r\n");
  WriteFileText("d/SkipList.txt", "D:\\open.db\r\n");
  WriteFileText("e/SkipList.txt", "E:\\mail.box\r\n");
  CollectSkipList(con, map, rs.SkipListName, "D");
  CollectSkipList(con, map, rs.SkipListName, "E");
  EXPECT_EQ(ReadFileText("c/SkipList.txt"), "C:\\pagefile\r\nD:\\open.db\r\nE:\\mail.box\r\n");
  EXPECT_FALSE(Exists("d/SkipList.txt"));
  EXPECT_FALSE(Exists("e/SkipList.txt"));
}

TEST_F(SkipLists, NoListOnCYet) {
  WriteFileText("d/Tape.err", "D:\\open.db\r\n");
  rs.SkipListName = ":\\Tape.err";
  CollectSkipList(con, map, rs.SkipListName, "D");
  EXPECT_EQ(ReadFileText("c/Tape.err"), "D:\\open.db\r\n");
  EXPECT_FALSE(Exists("d/Tape.err"));
}

TEST_F(SkipLists, CasesThatLeaveEverythingAlone) {
  WriteFileText("c/SkipList.txt", "C:\\pagefile\r\n");
  for (const char* drive : {"C", "F", "G", "/", " ", "", "DE"}) {
    SCOPED_TRACE(drive);
    CollectSkipList(con, map, rs.SkipListName, drive);
    EXPECT_EQ(ReadFileText("c/SkipList.txt"), "C:\\pagefile\r\n");
  }
  CollectSkipList(con, map, rs.SkipListName, "E");  // no list on E
  EXPECT_EQ(ReadFileText("c/SkipList.txt"), "C:\\pagefile\r\n");
  EXPECT_FALSE(Exists("e/SkipList.txt"));
}

TEST_F(SkipLists, DrivesListStaysWhenTheJoinIsNotWritten) {
  auto backend = InstallScriptedBackend();
  WriteFileText("d/SkipList.txt", "D:\\open.db\r\n");
  map.dirs['C'] = cwd.dir() + "/no-such-dir";
  CollectSkipList(con, map, rs.SkipListName, "D");
  EXPECT_EQ(ReadFileText("d/SkipList.txt"), "D:\\open.db\r\n");

  map.dirs['C'] = cwd.dir() + "/c";
  WriteFileText("c/SkipList.txt", std::string(3000, 'c'));
  {
    testing::FileSizeLimit full(3005);
    CollectSkipList(con, map, rs.SkipListName, "D");
  }
  EXPECT_EQ(ReadFileText("d/SkipList.txt"), "D:\\open.db\r\n");
  EXPECT_EQ(ReadFileText("c/SkipList.txt"), std::string(3000, 'c'));
  // and the run's screen says so
  std::string screen;
  for (int row = 1; row <= kRows; ++row) screen += RowText(row);
  EXPECT_NE(screen.find("D:\\SkipList.txt not joined to C:\\SkipList.txt."), std::string::npos) << screen;
}

// A drive's folder may be another user's: what is at its list's name that
// is not a file of the user running zob stays where it is, out of the
// joined list, and the screen says why; the joined list is private.
TEST_F(SkipLists, OnlyListsOfTheUsersOwnAreJoinedIntoAPrivateList) {
  auto backend = InstallScriptedBackend();
  namespace fs = std::filesystem;
  const std::string secret = cwd.dir() + "/secret";
  WriteFileText("secret", "root:$6$hash:19000::::::\n");
  struct Case {
    const char* name;
    std::function<void()> plant;
    const char* why;
  } cases[] = {
      {"a link on the drive", [&] { fs::create_symlink(secret, "d/SkipList.txt"); }, "is a link"},
      {"a link on C",
       [&] {
         fs::create_symlink(secret, "c/SkipList.txt");
         WriteFileText("d/SkipList.txt", "D:\\open.db\r\n");
       },
       "is a link"},
      {"a FIFO", [] { ::mkfifo("d/SkipList.txt", 0666); }, "is not a regular file"},
      {"a folder", [] { fs::create_directory("d/SkipList.txt"); }, "is not a regular file"},
      {"too long", [] { WriteFileText("d/SkipList.txt", std::string(kMaxSkipList + 1, 'x')); },
       "is longer than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all("c/SkipList.txt");
    fs::remove_all("d/SkipList.txt");
    con.ClearScreen();
    c.plant();
    CollectSkipList(con, map, rs.SkipListName, "D");
    // nothing read through a link into a list of C's
    if (fs::is_regular_file(fs::symlink_status("c/SkipList.txt"))) {
      EXPECT_EQ(ReadFileText("c/SkipList.txt").find("root:"), std::string::npos);
    }
    EXPECT_TRUE(fs::exists(fs::symlink_status("d/SkipList.txt"))) << "left where it is";
    std::string screen;
    for (int row = 1; row <= kRows; ++row) screen += RowText(row);
    EXPECT_NE(screen.find("D:\\SkipList.txt not joined to C:\\SkipList.txt."), std::string::npos) << screen;
    EXPECT_NE(screen.find(c.why), std::string::npos) << screen;
  }
  EXPECT_EQ(ReadFileText("secret"), "root:$6$hash:19000::::::\n");

  fs::remove_all("c/SkipList.txt");
  fs::remove_all("d/SkipList.txt");
  WriteFileText("c/SkipList.txt", "C:\\pagefile\r\n");
  ::chmod("c/SkipList.txt", 0644);
  WriteFileText("d/SkipList.txt", "D:\\open.db\r\n");
  CollectSkipList(con, map, rs.SkipListName, "D");
  EXPECT_EQ(ReadFileText("c/SkipList.txt"), "C:\\pagefile\r\nD:\\open.db\r\n");
  struct stat st {};
  ASSERT_EQ(::stat("c/SkipList.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(SkipLists, AListOfAnotherUserIsNotJoined) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving the list to another user needs root";
  auto backend = InstallScriptedBackend();
  WriteFileText("d/SkipList.txt", "D:\\planted\r\n");
  ASSERT_EQ(::chown("d/SkipList.txt", 65534, 65534), 0);
  CollectSkipList(con, map, rs.SkipListName, "D");
  EXPECT_FALSE(Exists("c/SkipList.txt"));
  EXPECT_EQ(ReadFileText("d/SkipList.txt"), "D:\\planted\r\n");
}

}  // namespace
}  // namespace zob
