// Folder drives: the data under a folder, the thread that measures it, and
// the wait that Go makes for figures still being counted.
#include "base/folder_usage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/drive_map.h"
#include "base/drive_stats.h"
#include "console/console.h"
#include "model/drive_plan.h"
#include "model/run_state.h"
#include "screens/folder_figures.h"
#include "screens/status_windows.h"
#include "support/recording_backend.h"
#include "base/ssh_connections.h"

namespace zob {
namespace {

Console& con = TestConsole();
SshConnections ssh;  // made only when a test reaches another machine

namespace fs = std::filesystem;
using testing::Text;

class FolderData : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("zob-folder-" + std::to_string(::getpid()));
    fs::create_directories(root / "a/b/c");
  }
  void TearDown() override { fs::remove_all(root); }
  void Write(const fs::path& file, size_t n) { std::ofstream(root / file) << std::string(n, 'x'); }
  fs::path root;
};

TEST_F(FolderData, RegularFilesOnceEachWithoutFollowingLinks) {
  std::stop_source source;
  const std::stop_token stop = source.get_token();
  EXPECT_EQ(MeasureFolderData(root.string(), ssh, stop), 0);
  Write("top", 1000);
  Write("a/b/c/deep", 2000);
  fs::create_hard_link(root / "top", root / "a/top-again");
  fs::create_symlink(root / "a", root / "a/b/loop");  // a link to a folder is not entered
  fs::create_symlink("/", root / "root-link");
  EXPECT_EQ(MeasureFolderData(root.string(), ssh, stop), 3000);
  EXPECT_EQ(MeasureFolderData((root / "a/b").string(), ssh, stop), 2000);
  EXPECT_EQ(MeasureFolderData((root / "missing").string(), ssh, stop), 0);
  EXPECT_EQ(MeasureFolderData((root / "top").string(), ssh, stop), 0);  // not a folder
  source.request_stop();
  EXPECT_LT(MeasureFolderData(root.string(), ssh, stop), 3000);
}

TEST_F(FolderData, RootOfAFileSystemOrAFolderInIt) {
  ASSERT_TRUE(PlaceOf("/").has_value());
  EXPECT_TRUE(PlaceOf("/")->isRoot);
  EXPECT_FALSE(PlaceOf(root.string())->isRoot);
  EXPECT_EQ(PlaceOf(root.string())->device, PlaceOf((root / "a").string())->device);
  EXPECT_FALSE(PlaceOf((root / "missing").string()).has_value());
  if (fs::exists("/proc/self")) {
    EXPECT_TRUE(PlaceOf("/proc")->isRoot);  // a mount point
  }
}

TEST_F(FolderData, MeterMeasuresInTurnAndResetForgets) {
  Write("a/one", 10);
  Write("a/b/two", 20);
  FolderMeter meter(ssh);
  meter.Measure('D', (root / "a").string());
  meter.Measure('E', (root / "a/b").string());
  meter.WaitUntilIdle(10000);
  EXPECT_FALSE(meter.Busy());
  const auto results = meter.TakeResults();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].letter, 'D');
  EXPECT_EQ(results[0].bytes, 30);
  EXPECT_EQ(results[1].letter, 'E');
  EXPECT_EQ(results[1].bytes, 20);
  EXPECT_TRUE(meter.TakeResults().empty());
  meter.Measure('F', root.string());
  meter.Reset();
  EXPECT_TRUE(meter.TakeResults().empty());
  EXPECT_FALSE(meter.Busy());
}

// Go with a folder still being counted: the action bar says so while it
// waits, gives its cells back afterwards, and Esc still ends the program
// (the wait says so; the program ends it).
class GoBeforeTheFigures : public FolderData {
 protected:
  void SetUp() override {
    FolderData::SetUp();
    b = testing::InstallRecordingBackend();
    rs.WindowTop = 5;
    rs.TapeTypeIndex = 19;
    con.SetColor(7, 1);
    con.ClearScreen();
    Write("a/data", 4096);
    DriveMap m;
    m.dirs['C'] = (root / "a").string();
    const DrivePlan plan = PlanDrives(
        "C", "", [&](std::string_view d) { return MeasureDrive(m, d, ssh); },
        [&](char letter) { return PlaceOfDrive(m, letter); });
    UseDrivePlan(rs, plan);
    ShowDiskStatistics(con, rs, plan);
    figures.Await(plan, rs.WindowTop);
    ShowBackupWindow(con, rs, figures.Pending());
  }
  std::shared_ptr<testing::RecordingBackend> b;
  RunState rs;
  FolderFigures figures{con, ssh};
};

TEST_F(GoBeforeTheFigures, WaitsSayingSoThenUsesThem) {
  ASSERT_TRUE(figures.Pending());
  const std::string bar = Text(2, 42, 38);
  EXPECT_TRUE(figures.WaitFor(rs));
  EXPECT_TRUE(b->EverShowed("Measuring drive C:...  Esc ends"));
  EXPECT_EQ(Text(2, 42, 38), bar);
  EXPECT_EQ(rs.TotalBytes, 4096);
  EXPECT_EQ(Text(7, 21, 9), "   0.0Mb ");
  EXPECT_EQ(Text(22, 75, 2), " 1");
}

// Without anybody at the keyboard the wait reads no keys and draws nothing:
// it only counts what it found.
TEST_F(GoBeforeTheFigures, UnattendedWaitDrawsTheFiguresOnly) {
  const std::string bar = Text(2, 42, 38);
  figures.Finish(rs);
  EXPECT_FALSE(figures.Pending());
  EXPECT_EQ(rs.TotalBytes, 4096);
  EXPECT_EQ(Text(20, 21, 8), "counting");  // nothing drawn
  EXPECT_FALSE(b->EverShowed("Measuring drive"));
  EXPECT_EQ(Text(2, 42, 38), bar);
}

TEST_F(GoBeforeTheFigures, EscWhileWaitingEndsTheWait) {
  b->Key(keys::Esc);
  EXPECT_FALSE(figures.WaitFor(rs));
}

}  // namespace
}  // namespace zob
