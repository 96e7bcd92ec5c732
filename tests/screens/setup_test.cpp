/*
 * Plays scripted keys through the tape set-up and checks the values it returns and the screen it
 * draws and leaves behind. A walk test queues its keys on the recording backend first and then
 * starts the walk, which asks for tape software, tape type, number of sets and schedule in that
 * order. The fixture holds the starting values, and one console is shared by the tests, so the
 * fixture redraws it each time. The highest set is stored from zero but shown and typed from one.
 */
#include "screens/setup.h"
#include "screens/tape_types.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "console/clock.h"
#include "console/console.h"
#include "support/scripted_backend.h"
#include "support/recording_backend.h"

namespace zob {
namespace {

Console& con = TestConsole();

namespace fs = std::filesystem;

using testing::RecordingBackend;
using testing::Text;

const Key kDown = Key::Extended(Scan::Down), kEnd = Key::Extended(Scan::End), kDel = Key::Extended(Scan::Del);

// The walk runs in an empty directory with an empty search path, so that
// nothing it might touch is found.
class Setup : public ::testing::Test {
 protected:
  void SetUp() override {
    b = testing::InstallRecordingBackend();
    v.softwareNames[1] = "Alpha";
    v.softwareNames[2] = "Beta Backup";
    v.softwareNames[3] = "Gamma";
    v.softwareIndex = 1;
    v.tapeTypeIndex = 19;
    v.highestSet = 2;
    v.scheduleIndex = 0;
    mouse = con.ResetMouse();
    con.SetColor(1, 3);
    con.ClearScreen();
    con.FastPrint("main screen", 3, 30, 0x4E);
    // The process number keeps test processes that run at the same time out of each other's
    // directory.
    dir = fs::temp_directory_path() / ("zob-setup-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    oldDir = fs::current_path();
    fs::current_path(dir);
    const char* path = getenv("PATH");
    // The text is copied because setenv below may invalidate the pointer; a null pointer must not
    // reach std::string, so an unset PATH becomes an empty one.
    oldPath = path ? path : "";
    setenv("PATH", dir.c_str(), 1);
    // Taken last, so that it holds the finished main screen a walk has to put back.
    before = con.screen();
  }
  void TearDown() override {
    setenv("PATH", oldPath.c_str(), 1);
    // Leave the scratch directory before it is removed, or the process would be left in a
    // directory that no longer exists.
    fs::current_path(oldDir);
    fs::remove_all(dir);
    con.clock().SetMonotonicSource({});
  }
  SetupResult Walk() { return RunSetup(con, v, mouse); }
  std::shared_ptr<RecordingBackend> b;
  SetupValues v;
  bool mouse = false;
  fs::path dir, oldDir;
  std::string oldPath;
  Screen before;
};

TEST_F(Setup, SummaryLabelsAndValues) {
  struct Case {
    int schedule;
    const char* full;
    const char* modified;
    const char* storedOn;
  } cases[] = {
      {0, "Daily", "At user's request only", "Seperate tape"},
      {1, "Every Monday", "Tuesday \xC4\xC4 Sunday", "Same tape"},
      {2, "1st of month", "2nd \xC4\xC4 end of month", "Same tape"},
  };
  for (const Case& c : cases) {
    v.scheduleIndex = c.schedule;
    ShowSetupSummary(con, v);
    auto value = [](int row, const char* text) {
      // Values are right-aligned to end in column 68: "Alpha" has 5 characters and starts in
      // column 69 - 5 = 64.
      const int len = static_cast<int>(strlen(text));
      EXPECT_EQ(Text(row, 69 - len, len), text) << row;
      EXPECT_EQ(con.ReadCell(row, 69 - len, true), 30) << row;
    };
    EXPECT_EQ(Text(10, 12, 14), "Tape Software\xFA");
    EXPECT_EQ(con.ReadCell(10, 12, true), 23);
    EXPECT_EQ(Text(11, 12, 21), "Tape type & capacity\xFA");
    // 19 letters and 37 dots fill columns 12 to 67, right up to the one-digit value in column 68.
    EXPECT_EQ(Text(12, 12, 56), "Number of tape sets" + std::string(37, '\xFA'));
    EXPECT_EQ(Text(14, 12, 22), "Full back-up schedule\xFA");
    EXPECT_EQ(Text(15, 12, 26), "Modified back-up schedule\xFA");
    EXPECT_EQ(Text(16, 12, 27), "Modified back-up stored on\xFA");
    value(10, "Alpha");
    value(11, "DC-600A (120 Mb)");
    value(12, "3");
    value(14, c.full);
    value(15, c.modified);
    value(16, c.storedOn);
  }
}

TEST_F(Setup, AShorterValueLeavesNothingOfALongerOne) {
  v.softwareIndex = 2;
  ShowSetupSummary(con, v);
  v.softwareIndex = 1;
  ShowSetupSummary(con, v);
  // 13 letters, 35 dots, 4 blanks and 5 letters make the 57 cells of columns 12 to 68. "Beta
  // Backup" began in column 58, so its first six cells must be gone.
  EXPECT_EQ(Text(10, 12, 57), "Tape Software" + std::string(35, '\xFA') + "    Alpha");
}

TEST_F(Setup, EnterThroughEveryItemSetsAllFourAndFinishes) {
  b->Key(kDown)
      .Key(keys::Enter)  // Beta Backup
      .Key(kDown)
      .Key(kDown)
      .Key(keys::Enter)  // tape type 21, two after the current 19
      .Type("5")
      .Key(keys::Enter)  // five sets
      .Key(kDown)
      .Key(keys::Enter);  // weekly
  const SetupResult r = Walk();
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.values.softwareIndex, 2);
  EXPECT_EQ(r.values.tapeTypeIndex, 21);
  EXPECT_EQ(r.values.highestSet, 4);
  EXPECT_EQ(r.values.scheduleIndex, 1);
  // The walk draws over the main screen and must restore every cell of it.
  EXPECT_EQ(con.screen().cells, before.cells);
  EXPECT_TRUE(b->Done());
}

TEST_F(Setup, ThePointerStartsOnTheFirstValue) {
  b->Key(keys::Esc);
  Walk();
  EXPECT_EQ(Mouse(con, true).State().at, (CellPos{10, 64}));  // "Alpha" ends in column 68
}

TEST_F(Setup, EscInTheTapeTypeListKeepsTheNewSoftwareAndSavesNothing) {
  b->Key(kDown).Key(kDown).Key(keys::Enter).Key(keys::Esc);
  const SetupResult r = Walk();
  // Esc reports an unfinished walk, yet the returned values still carry the software chosen before
  // it.
  EXPECT_FALSE(r.finished);
  EXPECT_EQ(r.values.softwareIndex, 3);
  EXPECT_EQ(r.values.tapeTypeIndex, 19);
  EXPECT_EQ(r.values.highestSet, 2);
  EXPECT_EQ(con.screen().cells, before.cells);
}

TEST_F(Setup, EscInTheScheduleMenuKeepsEarlierChoices) {
  // Enter keeps Alpha, End and Enter take the last tape type, "1" is stored as highest set 0, and
  // Esc leaves the schedule menu.
  b->Key(keys::Enter).Key(kEnd).Key(keys::Enter).Type("1").Key(keys::Enter).Key(keys::Esc);
  const SetupResult r = Walk();
  EXPECT_FALSE(r.finished);
  EXPECT_EQ(r.values.softwareIndex, 1);
  EXPECT_EQ(r.values.tapeTypeIndex, kTapeTypeCount);  // End: the last cartridge of the list
  EXPECT_EQ(r.values.highestSet, 0);
  EXPECT_EQ(r.values.scheduleIndex, 0);
}

TEST_F(Setup, TheNumberFieldTakesOnlyOneToSeven) {
  b->Key(keys::Enter).Key(keys::Enter);
  for (const char* refused : {"0", "8", "9"}) b->Type(refused).Key(keys::Enter).Idle(1);
  b->Key(kDel).Key(keys::Enter).Idle(1);  // empty
  b->Type("7").Key(keys::Tab);            // any key that leaves the field counts
  b->Key(keys::Esc);
  EXPECT_EQ(Walk().values.highestSet, 6);
  // each refusal opens the field again with the old value
  int reopened = 0;
  // Counts the presented screens whose field shows the old "3" in bright white on blue. Three
  // wrong digits and one empty field make four refusals; more screens than that may show the same
  // field, hence "at least".
  for (const Screen& s : b->presented)
    if (s.at(12, 68).ch == '3' && s.at(12, 68).attr == 31) ++reopened;
  EXPECT_GE(reopened, 4);
}

TEST_F(Setup, LeavingTheNumberFieldWithEscActsLikeEnter) {
  // The first Esc leaves the number field and keeps the 4, stored as 3; the second is needed to
  // end the walk in the schedule menu.
  b->Key(keys::Enter).Key(keys::Enter).Type("4").Key(keys::Esc).Key(keys::Esc);
  EXPECT_EQ(Walk().values.highestSet, 3);
}

TEST_F(Setup, WithoutTapeSoftwareNamesTheListHasOneEmptyRow) {
  v.softwareNames = {};
  v.softwareIndex = 4;
  // Enter on the empty row moves on to the tape types without changing the index, even though 4
  // has no name.
  b->Key(keys::Enter).Key(keys::Esc);
  EXPECT_EQ(Walk().values.softwareIndex, 4);
}

TEST_F(Setup, OfTenNamesTheNinthIsTheLastOffered) {
  for (int i = 1; i <= 10; ++i) v.softwareNames[static_cast<size_t>(i)] = "Tool " + std::to_string(i);
  b->Key(kEnd).Key(keys::Enter).Key(keys::Esc);
  EXPECT_EQ(Walk().values.softwareIndex, 9);  // the block stores one digit
}

TEST_F(Setup, ChoosersOpenOnTheCurrentValueAndReturnTheChoice) {
  b->Key(kDown).Key(keys::Enter);
  EXPECT_EQ(ChooseTapeSoftware(con, v, mouse), 2);
  b->Key(keys::Esc);
  EXPECT_EQ(ChooseTapeSoftware(con, v, mouse), std::nullopt);
  // Enter without moving returns the highlighted row, which shows that the list opened on the
  // current value.
  b->Key(keys::Enter);
  EXPECT_EQ(ChooseTapeType(con, v, mouse), 19);
  v.scheduleIndex = 2;
  b->Key(keys::Enter);
  EXPECT_EQ(ChooseSchedule(con, v, mouse), 2);
  b->Key(keys::Esc);
  EXPECT_EQ(ChooseSchedule(con, v, mouse), std::nullopt);
}

}  // namespace
}  // namespace zob
