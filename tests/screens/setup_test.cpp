#include "screens/setup.h"
#include "screens/tape_types.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "console/clock.h"
#include "console/console.h"
#include "console/scripted_backend.h"
#include "model/run_state.h"
#include "support/recording_backend.h"

namespace zob {
namespace {

namespace fs = std::filesystem;

using testing::RecordingBackend;
using testing::Text;

const Key kDown = Key::Extended(Scan::Down), kEnd = Key::Extended(Scan::End), kDel = Key::Extended(Scan::Del);

// The walk runs in an empty directory with an empty search path, so that a
// save finds no program to patch and says so.
class Setup : public ::testing::Test {
 protected:
  void SetUp() override {
    b = testing::InstallRecordingBackend();
    ResetRunState();
    RunState& rs = RS();
    rs.WindowTop = 5;
    rs.TapeSoftwareNames[1] = "Alpha";
    rs.TapeSoftwareNames[2] = "Beta Backup";
    rs.TapeSoftwareNames[3] = "Gamma";
    rs.TapeSoftwareIndex = 1;
    rs.TapeTypeIndex = 19;
    rs.HighestSet = 2;
    rs.ScheduleIndex = 0;
    rs.MousePresent = Mouse::Reset();
    SetColor(1, 3);
    ClearScreen();
    FastPrint("main screen", 3, 30, 0x4E);
    dir = fs::temp_directory_path() / ("zob-setup-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    oldDir = fs::current_path();
    fs::current_path(dir);
    const char* path = getenv("PATH");
    oldPath = path ? path : "";
    setenv("PATH", dir.c_str(), 1);
    before = TheScreen();
  }
  void TearDown() override {
    setenv("PATH", oldPath.c_str(), 1);
    fs::current_path(oldDir);
    fs::remove_all(dir);
    SetMonotonicSource({});
  }
  std::shared_ptr<RecordingBackend> b;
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
    RS().ScheduleIndex = c.schedule;
    ShowSetupSummary();
    auto value = [](int row, const char* v) {
      const int len = static_cast<int>(strlen(v));
      EXPECT_EQ(Text(row, 69 - len, len), v) << row;
      EXPECT_EQ(ReadCell(row, 69 - len, true), 30) << row;
    };
    EXPECT_EQ(Text(10, 12, 14), "Tape Software\xFA");
    EXPECT_EQ(ReadCell(10, 12, true), 23);
    EXPECT_EQ(Text(11, 12, 21), "Tape type & capacity\xFA");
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
  RS().TapeSoftwareIndex = 2;
  ShowSetupSummary();
  RS().TapeSoftwareIndex = 1;
  ShowSetupSummary();
  EXPECT_EQ(Text(10, 12, 57), "Tape Software" + std::string(35, '\xFA') + "    Alpha");
}

TEST_F(Setup, EnterThroughEveryItemSetsAllFourAndSaves) {
  b->Key(kDown).Key(keys::Enter)                 // Beta Backup
      .Key(kDown).Key(kDown).Key(keys::Enter)     // tape type 21, two after the current 19
      .Type("5").Key(keys::Enter)                 // five sets
      .Key(kDown).Key(keys::Enter)                // weekly
      .Idle(1).Key(keys::Enter);                  // the save's report: no zob on the path
  RunSetup();
  RunState& rs = RS();
  EXPECT_EQ(rs.TapeSoftwareIndex, 2);
  EXPECT_EQ(rs.TapeTypeIndex, 21);
  EXPECT_EQ(rs.HighestSet, 4);
  EXPECT_EQ(rs.ScheduleIndex, 1);
  EXPECT_TRUE(b->EverShowed("Couldn't find zob in your path!"));
  EXPECT_TRUE(b->Done());
}

TEST_F(Setup, ThePointerStartsOnTheFirstValue) {
  b->Key(keys::Esc);
  RunSetup();
  EXPECT_EQ(Mouse(true).State().at, (CellPos{10, 64}));  // "Alpha" ends in column 68
}

TEST_F(Setup, EscInTheTapeTypeListKeepsTheNewSoftwareAndSavesNothing) {
  b->Key(kDown).Key(kDown).Key(keys::Enter).Key(keys::Esc);
  RunSetup();  // a save would wait for its report and run out of script
  EXPECT_EQ(RS().TapeSoftwareIndex, 3);
  EXPECT_EQ(RS().TapeTypeIndex, 19);
  EXPECT_EQ(RS().HighestSet, 2);
  EXPECT_EQ(TheScreen().cells, before.cells);
  EXPECT_FALSE(b->EverShowed("Couldn't find"));
}

TEST_F(Setup, EscInTheScheduleMenuKeepsEarlierChoices) {
  b->Key(keys::Enter).Key(kEnd).Key(keys::Enter).Type("1").Key(keys::Enter).Key(keys::Esc);
  RunSetup();
  EXPECT_EQ(RS().TapeSoftwareIndex, 1);
  EXPECT_EQ(RS().TapeTypeIndex, kTapeTypeCount);  // End: the last cartridge of the list
  EXPECT_EQ(RS().HighestSet, 0);
  EXPECT_EQ(RS().ScheduleIndex, 0);
  EXPECT_FALSE(b->EverShowed("Couldn't find"));
}

TEST_F(Setup, TheNumberFieldTakesOnlyOneToSeven) {
  b->Key(keys::Enter).Key(keys::Enter);
  for (const char* refused : {"0", "8", "9"}) b->Type(refused).Key(keys::Enter).Idle(1);
  b->Key(kDel).Key(keys::Enter).Idle(1);  // empty
  b->Type("7").Key(keys::Tab);          // any key that leaves the field counts
  b->Key(keys::Esc);
  RunSetup();
  EXPECT_EQ(RS().HighestSet, 6);
  // each refusal opens the field again with the old value
  int reopened = 0;
  for (const Screen& s : b->presented)
    if (s.at(12, 68).ch == '3' && s.at(12, 68).attr == 31) ++reopened;
  EXPECT_GE(reopened, 4);
}

TEST_F(Setup, LeavingTheNumberFieldWithEscActsLikeEnter) {
  b->Key(keys::Enter).Key(keys::Enter).Type("4").Key(keys::Esc).Key(keys::Esc);
  RunSetup();
  EXPECT_EQ(RS().HighestSet, 3);
}

TEST_F(Setup, WithoutTapeSoftwareNamesTheListHasOneEmptyRow) {
  RunState& rs = RS();
  rs.TapeSoftwareNames = {};
  rs.TapeSoftwareIndex = 4;
  b->Key(keys::Enter).Key(keys::Esc);
  RunSetup();
  EXPECT_EQ(rs.TapeSoftwareIndex, 4);
}

TEST_F(Setup, TenNamesTheTenthCanBeChosen) {
  RunState& rs = RS();
  for (int i = 1; i <= 10; ++i) rs.TapeSoftwareNames[static_cast<size_t>(i)] = "Tool " + std::to_string(i);
  b->Key(kEnd).Key(keys::Enter).Key(keys::Esc);
  RunSetup();
  EXPECT_EQ(rs.TapeSoftwareIndex, 10);
}

TEST_F(Setup, ChoosersSayWhetherAChoiceWasMade) {
  b->Key(kDown).Key(keys::Enter);
  EXPECT_EQ(ChooseTapeSoftware(), Choice::Chosen);
  EXPECT_EQ(RS().TapeSoftwareIndex, 2);
  b->Key(keys::Esc);
  EXPECT_EQ(ChooseTapeSoftware(), Choice::Cancelled);
  EXPECT_EQ(RS().TapeSoftwareIndex, 2);
  b->Key(keys::Enter);
  EXPECT_EQ(ChooseTapeType(), Choice::Chosen);
  EXPECT_EQ(RS().TapeTypeIndex, 19);  // the list opens on the current type
  RS().ScheduleIndex = 2;
  b->Key(keys::Enter);
  EXPECT_EQ(ChooseSchedule(), Choice::Chosen);  // the menu opens on the current schedule
  EXPECT_EQ(RS().ScheduleIndex, 2);
  b->Key(keys::Esc);
  EXPECT_EQ(ChooseSchedule(), Choice::Cancelled);
  EXPECT_EQ(RS().ScheduleIndex, 2);
}

}  // namespace
}  // namespace zob
