#include "screens/status_windows.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/drive_map.h"
#include "base/drive_stats.h"
#include "base/folder_usage.h"
#include "console/console.h"
#include "support/scripted_backend.h"
#include "model/drive_plan.h"
#include "model/run_state.h"
#include "screens/folder_figures.h"
#include "base/ssh_connections.h"

namespace zob {
namespace {

Console& con = TestConsole();
SshConnections ssh;  // made only when a test reaches another machine

namespace fs = std::filesystem;

std::string Text(int row, int col, int len) {
  std::string s;
  for (int c = col; c < col + len; ++c) s += static_cast<char>(con.ReadCell(row, c, false));
  return s;
}
int Attr(int row, int col) { return con.ReadCell(row, col, true); }

// The drives of the map from first to last, measured and placed as a run does.
DrivePlan PlanOver(const DriveMap& map, const std::string& first, const std::string& last) {
  return PlanDrives(
      first, last, [&](std::string_view d) { return MeasureDrive(map, d, ssh); },
      [&](char letter) { return PlaceOfDrive(map, letter); });
}

TEST(MegabyteFormats, AAndBInTheUnitThatFits) {
  constexpr int64_t MB = 1048576, GB = MB * 1024, TB = GB * 1024;
  struct Case {
    int64_t bytes;
    const char* a;
  } cases[] = {
      {0, "   0.0Mb "},
      {MB / 20 + 1, "   0.1Mb "},
      {MB / 20, "   0.0Mb "},
      {MB * 3 / 2, "   1.5Mb "},
      {MB * 123 + MB / 4, " 123.3Mb "},  // 0.25 rounds up
      {MB * 999 + MB * 9 / 10, " 999.9Mb "},
      // a figure that would fill the six places moves to the next unit, so
      // that its first place stays blank
      {MB * 1234 + MB / 4, "   1.2Gb "},
      {MB * 999 + 996148, "   1.0Gb "},  // rounds past three digits: the next unit
      {MB * 12345, "  12.1Gb "},
      {258019LL * MB + MB * 6 / 10, " 252.0Gb "},
      {2580LL * 1024 * MB + 205 * MB, "   2.5Tb "},
      {GB * 999 + GB * 9 / 10, " 999.9Gb "},
      {GB * 1000, "   1.0Tb "},
      {20LL * 1024 * GB, "  20.0Tb "},
      {TB * 999 + TB * 9 / 10, " 999.9Tb "},
      {TB * 1000, "%1000.0Tb "},  // only past 999.9 Tb the full figure after "%"
      {-MB * 5, "  -5.0Mb "},
      {-MB * 99, " -99.0Mb "},
      {-MB * 999, "  -1.0Gb "},  // the minus sign takes a digit position
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatMbA(c.bytes), c.a) << c.bytes;
    std::string b = c.a;
    b.pop_back();
    EXPECT_EQ(FormatMbB(c.bytes), b) << c.bytes;
  }
  // sizes past 2 GiB and past 4 GiB do not wrap
  EXPECT_EQ(FormatMbB(int64_t{5} * 1024 * MB), "   5.0Gb");
}

class StatusWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = InstallScriptedBackend();
    rs.WindowTop = 5;
    con.SetColor(1, 3);
    con.ClearScreen();
  }
  std::shared_ptr<ScriptedBackend> backend;
  RunState rs;
};

TEST_F(StatusWindows, TitleBarInColourAndMonochrome) {
  ShowTitleBar(con);
  EXPECT_EQ(Text(1, 36, 9), "Spoolwise");
  EXPECT_EQ(Text(1, 78, 3), "1.4");
  EXPECT_EQ(Text(1, 1, 35), std::string(35, ' '));
  for (int c : {1, 36, 80}) EXPECT_EQ(Attr(1, c), 48);
  backend->colours = 2;
  ShowTitleBar(con);
  EXPECT_EQ(Attr(1, 1), 112);
  EXPECT_EQ(Attr(1, 80), 112);
}

// Drives as directories in a scratch directory. Kept on a memory file system
// when there is one, so that free space holds still while the test measures.
class DiskWindow : public StatusWindows {
 protected:
  void SetUp() override {
    StatusWindows::SetUp();
    fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    root = base / ("zob-diskwin-" + std::to_string(::getpid()));
    fs::create_directories(root);
    for (const char* d : {"c", "d", "f"}) fs::create_directories(root / d);
    fs::create_symlink(root / "loop-b", root / "loop-a");
    fs::create_symlink(root / "loop-a", root / "loop-b");
    MeasureDriveOf(root / "c");
  }
  void TearDown() override {
    fs::remove_all(root);
    StatusWindows::TearDown();
  }
  // The sizes of the file system that holds p, as a drive measures them.
  void MeasureDriveOf(const fs::path& p) {
    DriveMap m;
    m.dirs['C'] = p.string();
    const DriveSpace space = MeasureDrive(m, "C", ssh);
    ASSERT_EQ(space.status, DriveStatus::kReady);
    total = space.totalBytes;
    free = space.freeBytes;
    used = space.usedBytes;
  }
  void Map(std::initializer_list<std::pair<char, const char*>> drives) {
    map = {};
    for (auto [letter, dir] : drives) map.dirs[letter] = (root / dir).string();
  }
  // The sizes of a ready drive as its row shows them, from column 12.
  std::string SizesText() const { return FormatMbA(total) + FormatMbA(used) + FormatMbB(free); }
  std::string Row(int row) const { return Text(row, 12, static_cast<int>(SizesText().size())); }
  // The drives measured and planned as a run does it, then drawn.
  void Show() {
    plan = PlanDrives(rs.FirstDrive, rs.LastDrive,
                      [this](std::string_view d) { return MeasureDrive(map, d, ssh); });
    ShowDiskStatistics(con, rs, plan);
  }
  DriveMap map;  // the drives a test measures
  DrivePlan plan;
  fs::path root;
  int64_t total = 0, free = 0, used = 0;
};

TEST_F(DiskWindow, AutomaticRangeEndsAtTheFirstGapButLaterDrivesCount) {
  Map({{'C', "c"}, {'D', "d"}, {'E', "missing"}, {'F', "f"}});
  Show();
  EXPECT_EQ(plan.span, 1);
  EXPECT_EQ(plan.lastDrive, "D");
  EXPECT_EQ(plan.usedBytes, 3 * (used));
  EXPECT_EQ(Text(5, 5, 31), "Drive   Total     Used     Free");
  EXPECT_EQ(Attr(5, 23), 127);  // "Used" in bright white
  EXPECT_EQ(Attr(5, 13), 112);
  EXPECT_EQ(Text(6, 5, 5), std::string(5, '\xC4'));
  EXPECT_EQ(Text(6, 10, 2), "  ");
  EXPECT_EQ(Text(7, 7, 2), "C:");
  EXPECT_EQ(Row(7), SizesText());
  EXPECT_EQ(Row(8), SizesText());
  // used in bright white, total and free in black
  const int usedCol = 12 + static_cast<int>(FormatMbA(total).size());
  EXPECT_EQ(Attr(7, 12), 112);
  EXPECT_EQ(Attr(7, usedCol), 127);
  EXPECT_EQ(Attr(7, usedCol + static_cast<int>(FormatMbA(used).size())), 112);
  EXPECT_EQ(Text(9, 7, 2), "E:");
  EXPECT_EQ(Text(9, 12, 15), "Drive Not Ready");  // a missing directory
  EXPECT_EQ(Text(10, 7, 2), "F:");
  EXPECT_EQ(Row(10), SizesText());
  for (int row = 11; row <= 18; ++row) EXPECT_EQ(Text(row, 7, 2), "  ") << row;
  EXPECT_EQ(plan.rows[0].letter, 'C');
  EXPECT_EQ(plan.rows[11].letter, 'N');
  for (int col : {12, 21, 30}) EXPECT_EQ(Text(19, col, 8), std::string(8, '\xCD'));
  EXPECT_EQ(Text(20, 5, 5), "TOTAL");
  // the used sum at column 21 covers the end of a long total
  const std::string totalSum = FormatMbB(3 * total).substr(0, 9);
  EXPECT_EQ(Text(20, 12, static_cast<int>(totalSum.size())), totalSum);
  EXPECT_EQ(Text(20, 30, static_cast<int>(FormatMbB(3 * free).size())), FormatMbB(3 * free));
  EXPECT_EQ(Text(20, 21, 8), FormatMbB(plan.usedBytes).substr(0, 8));
  EXPECT_EQ(Attr(20, 21), 127);
  EXPECT_EQ(Attr(20, 12), 112);
  // the window: frame from row 4 to 21, columns 3 to 38
  EXPECT_EQ(con.ReadCell(4, 3, false), 0xDA);
  EXPECT_EQ(con.ReadCell(21, 38, false), 0xD9);
}

TEST_F(DiskWindow, ReadyDrivesAreFarBeyondTwoGigabytes) {
  Map({{'C', "c"}});
  Show();
  ASSERT_GT(total, int64_t{1} << 31);  // the test machine's file system
  EXPECT_EQ(plan.usedBytes, used);
  EXPECT_EQ(Row(7), SizesText());
}

TEST_F(DiskWindow, OtherProbeFailureIsNotReadyInDarkGrey) {
  Map({{'C', "c"}, {'D', "loop-a"}});
  Show();
  EXPECT_EQ(Text(8, 7, 2), "D:");
  EXPECT_EQ(Text(8, 12, 15), "Drive Not Ready");
  EXPECT_EQ(Attr(8, 12), 8 + 112);
  EXPECT_EQ(plan.span, 0);
  EXPECT_EQ(plan.lastDrive, "C");
}

TEST_F(DiskWindow, ExplicitRangeErasesFailuresAndDrivesPastIt) {
  Map({{'C', "c"}, {'D', "missing"}, {'E', "d"}, {'F', "f"}});
  rs.LastDrive = "E";
  Show();
  EXPECT_EQ(plan.lastDrive, "E");
  EXPECT_EQ(plan.span, 0);
  EXPECT_EQ(Row(7), SizesText());
  EXPECT_EQ(Text(8, 7, 30), std::string(30, ' '));   // D failed: no label, no text
  EXPECT_EQ(Row(9), SizesText());                    // E is inside the range
  EXPECT_EQ(Text(10, 7, 30), std::string(30, ' '));  // F is past it: not measured
  EXPECT_EQ(plan.usedBytes, 2 * (used));
}

TEST_F(DiskWindow, FirstDriveFailingGivesAnEmptyRange) {
  Map({{'D', "d"}});
  Show();
  EXPECT_EQ(plan.span, -1);
  EXPECT_EQ(plan.lastDrive, "B");
  EXPECT_EQ(Text(7, 7, 2), "  ");
  EXPECT_EQ(Row(8), SizesText());
}

TEST_F(DiskWindow, ExplicitRangeEndingBeforeItsStartMeasuresNothing) {
  Map({{'C', "c"}, {'D', "d"}});
  rs.FirstDrive = "D";
  rs.LastDrive = "C";
  Show();
  EXPECT_EQ(plan.span, -1);
  EXPECT_EQ(plan.usedBytes, 0);
  EXPECT_EQ(Text(7, 7, 30), std::string(30, ' '));
}

TEST_F(DiskWindow, TwelveReadyDrivesEndAtN) {
  for (char l = 'C'; l <= 'N'; ++l) map.dirs[l] = (root / "c").string();
  Show();
  EXPECT_EQ(plan.span, 11);
  EXPECT_EQ(plan.lastDrive, "N");
  EXPECT_EQ(Text(18, 7, 2), "N:");
  EXPECT_EQ(Row(18), SizesText());
  EXPECT_EQ(plan.usedBytes, 12 * (used));
}

TEST_F(StatusWindows, DiskStatusOff) {
  struct Case {
    const char* last;
    const char* line;
  } cases[] = {{"C", "Will back-up drive C:        "}, {"E", "Will back-up drive C: through E:"}};
  for (const Case& c : cases) {
    con.SetColor(1, 3);
    con.ClearScreen();
    rs.DiskStats = false;
    rs.LastDrive = c.last;
    ShowSmallDiskWindow(con, rs);
    EXPECT_EQ(Text(5, 6, 28), "Disk status turned OFF (/N).");
    EXPECT_EQ(Attr(5, 6), 1 + 16 * 7);
    EXPECT_EQ(Text(6, 6, static_cast<int>(strlen(c.line))), c.line);
    EXPECT_EQ(con.ReadCell(4, 4, false), 0xDA);
    EXPECT_EQ(con.ReadCell(7, 38, false), 0xD9);
    EXPECT_EQ(rs.TotalBytes, 0);
  }
  ShowBackupWindow(con, rs, false);
  EXPECT_EQ(Text(22, 75, 2), " 0");
}

TEST_F(StatusWindows, BackupWindowModeTexts) {
  struct Case {
    bool enabled, modified, append;
    const char* text;
  } cases[] = {
      {true, false, false, "Full/Overwrite tape"},
      {true, false, true, "Full/Append to tape"},
      {true, true, false, "Modified/Overwrite tape"},
      {true, true, true, "Modified/Append to tape"},
      // clipped to the room after "Type" and a dot
      {false, true, true, "User controlled (/T)/Append"},
      {false, false, false, "User controlled (/T)/Overwr"},
  };
  for (const Case& c : cases) {
    rs.BackupEnabled = c.enabled;
    rs.ModifiedOnly = c.modified;
    rs.AppendMode = c.append;
    ShowBackupWindow(con, rs, false);
    const int len = static_cast<int>(strlen(c.text));
    EXPECT_EQ(Text(19, 77 - len, len), c.text);
    EXPECT_EQ(Attr(19, 77 - len), 31);
    EXPECT_EQ(con.ReadCell(19, 76 - len, false), 0xFA) << c.text;
  }
  // the frame and the label stand
  EXPECT_EQ(con.ReadCell(19, 44, false), 0xB3);
  EXPECT_EQ(Text(19, 45, 5), "Type\xFA");
}

TEST_F(StatusWindows, BackupWindowLabelsSoftwareAndTape) {
  rs.TapeSoftwareNames[1] = "First Tape";
  rs.TapeSoftwareNames[2] = "Other";
  rs.TapeSoftwareIndex = 2;
  rs.TapeTypeIndex = 19;
  ShowBackupWindow(con, rs, false);
  EXPECT_EQ(con.ReadCell(18, 44, false), 0xDA);
  EXPECT_EQ(con.ReadCell(23, 77, false), 0xD9);
  EXPECT_EQ(Attr(18, 44), 23);
  EXPECT_EQ(Text(19, 45, 4), "Type");
  EXPECT_EQ(Text(20, 45, 32), "Software" + std::string(19, '\xFA') + "Other");
  EXPECT_EQ(Text(21, 45, 32), "Tape" + std::string(12, '\xFA') + "DC-600A (120 Mb)");
  EXPECT_EQ(Text(22, 45, 17), "Number of tapes" + std::string(2, '\xFA'));
  EXPECT_EQ(Attr(20, 45), 31);
  EXPECT_EQ(Attr(20, 76), 31);
  rs.TapeSoftwareIndex = 5;  // a number without a name: only the dots
  ShowBackupWindow(con, rs, false);
  EXPECT_EQ(Text(20, 45, 32), "Software" + std::string(24, '\xFA'));
}

TEST_F(StatusWindows, TapesNeeded) {
  constexpr int64_t MB = 1048576;
  struct Case {
    int64_t bytes;
    int type;
    bool modified;
    const char* text;  // ending in column 76, a blank before it
  } cases[] = {
      {250 * MB, 19, false, " 3"},
      {250 * MB, 19, true, " 1 to  3"},
      {120 * MB, 19, true, " 1"},
      {120 * MB + 1, 19, false, " 2"},
      {0, 19, false, " 0"},
      {50 * MB, 24, false, " 1"},
      {1300LL * 100 * MB, 24, false, " %100"},
      {6LL * 1024 * 1024 * MB, 27, true, " 1 to %1259"},    // 6 TiB
      {250 * MB, 0, false, " 0"},                           // damaged configuration: capacity 0
      {250 * MB, 42, true, " 0"},                           // past the table
      {250LL * 1000 * 1000 * 1000, 27, false, " 48"},       // two digits: not against the dots
      {250LL * 1000 * 1000 * 1000, 36, false, " 1"},        // LTO-4: the capacity's full figure
      {40LL * 1000 * 1000 * 1000 * 1000, 41, false, " 3"},  // LTO-9, 40 TB
  };
  for (const Case& c : cases) {
    rs.TotalBytes = c.bytes;
    rs.TapeTypeIndex = c.type;
    rs.ModifiedOnly = c.modified;
    ShowBackupWindow(con, rs, false);
    const int len = static_cast<int>(strlen(c.text));
    EXPECT_EQ(Text(22, 77 - len, len), c.text) << c.bytes << " " << c.type;
    EXPECT_EQ(con.ReadCell(22, 76 - len, false), 0xFA) << c.text;
  }
}

// Four tape sets: set 2 made last, sets 3 and M verified.
// A folder's used figure is counted while the screen goes on: until its
// measurement is drawn, its row, the TOTAL row and the number of tapes say
// so; a drive that is its file system's root shows that file system's use
// at once, and the two share one total and free space.
TEST_F(DiskWindow, FolderFiguresFillInBesideAFileSystemDrive) {
  constexpr int64_t kMb = 1048576;
  // sparse: the data a back-up takes, without changing the free space the
  // other tests of this file system count on
  std::ofstream(root / "c/data").close();
  fs::resize_file(root / "c/data", 3 * kMb);
  const fs::path fsRoot = root.parent_path();  // /dev/shm or the temporary folder
  DriveMap m;
  m.dirs['C'] = fsRoot.string();
  m.dirs['D'] = (root / "c").string();
  const DriveSpace space = MeasureDrive(m, "C", ssh);
  ASSERT_EQ(space.status, DriveStatus::kReady);
  total = space.totalBytes;
  free = space.freeBytes;
  used = space.usedBytes;
  rs.TapeTypeIndex = 15;  // DC-300A, 15 Mb
  FolderFigures figures(con, ssh);
  plan = PlanOver(m, "C", "");
  UseDrivePlan(rs, plan);
  ShowDiskStatistics(con, rs, plan);
  figures.Await(plan, rs.WindowTop);
  ShowBackupWindow(con, rs, figures.Pending());
  const bool cIsRoot = PlaceOf(fsRoot.string())->isRoot;
  if (cIsRoot) {
    EXPECT_EQ(Text(7, 12, 26), SizesText());
  }
  EXPECT_EQ(Text(8, 21, 9), "counting ");
  EXPECT_EQ(Text(20, 21, 8), "counting");
  EXPECT_EQ(Text(22, 69, 8), "counting");
  EXPECT_EQ(Text(20, 12, 8), FormatMbB(total));  // one file system: counted once
  EXPECT_EQ(Text(20, 30, 8), FormatMbB(free));
  const int64_t fsUsed = rs.TotalBytes;
  if (cIsRoot) {
    EXPECT_EQ(fsUsed, used);
  }
  // what was measured meanwhile is drawn before the run starts
  EXPECT_TRUE(figures.WaitFor(rs));
  EXPECT_FALSE(figures.Pending());
  EXPECT_EQ(Text(8, 12, 26), FormatMbA(total) + FormatMbA(3 * kMb) + FormatMbB(free));
  EXPECT_EQ(Attr(8, 21), 127);
  EXPECT_EQ(rs.TotalBytes, fsUsed + 3 * kMb);
  EXPECT_EQ(Text(20, 21, 8), FormatMbB(fsUsed + 3 * kMb));
  const int64_t tapes = (fsUsed + 3 * kMb + 15 * kMb - 1) / (15 * kMb);
  EXPECT_EQ(con.ReadCell(22, 76, false), '0' + static_cast<int>(tapes % 10));
}

}  // namespace
}  // namespace zob
