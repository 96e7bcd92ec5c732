#include "base/drive_stats.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/drive_map.h"

namespace zob {
namespace {

namespace fs = std::filesystem;

class DriveStats : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("zob-drvstat-" + std::to_string(::getpid()));
    fs::create_directories(root / "c");
    fs::create_directories(root / "d");
    std::ofstream(root / "plain-file") << "x";
    fs::create_symlink(root / "loop-b", root / "loop-a");
    fs::create_symlink(root / "loop-a", root / "loop-b");
    DriveMap m;
    m.dirs['C'] = (root / "c").string();
    m.dirs['D'] = (root / "d").string();
    m.dirs['E'] = (root / "not-mounted").string();
    m.dirs['F'] = (root / "plain-file").string();
    m.dirs['G'] = (root / "loop-a").string();
    SetDriveMap(m);
  }
  void TearDown() override {
    fs::remove_all(root);
    SetDriveMap(DriveMap{});
  }
  fs::path root;
};

TEST_F(DriveStats, ProbeStatuses) {
  struct Case {
    std::string drive;
    int status;
  } cases[] = {
      {"C", 0}, {"c", 0}, {"D:", 0},  // either case, anything after the letter
      {"E", 2},                       // missing directory: not ready
      {"F", 2},                       // not a directory
      {"G", 1},                       // any other failure
      {"H", 3}, {"Z", 3},             // not mapped
      {"[", 3}, {"1", 3}, {"@", 3},   // not a letter
  };
  for (const Case& c : cases) EXPECT_EQ(ProbeDrive(c.drive), c.status) << c.drive;
}

TEST_F(DriveStats, SizesOfAReadyDriveAreThoseOfItsFileSystem) {
  int64_t total = 0, free = 0;
  int status = 99;
  GetDriveSpace("c", total, free, status);
  ASSERT_EQ(status, 0);
  struct statvfs v {};
  ASSERT_EQ(statvfs((root / "c").c_str(), &v), 0);
  EXPECT_EQ(total, static_cast<int64_t>(v.f_blocks) * static_cast<int64_t>(v.f_frsize));
  // free space moves while other programs write; it stays within a margin
  const int64_t want = static_cast<int64_t>(v.f_bavail) * static_cast<int64_t>(v.f_frsize);
  EXPECT_NEAR(static_cast<double>(free), static_cast<double>(want), 512.0 * 1048576);
  EXPECT_GT(total, 0);
  EXPECT_LE(free, total);
}

TEST_F(DriveStats, AFailedProbeLeavesTheSizesAlone) {
  for (const char* drive : {"E", "H", "G"}) {
    int64_t total = 1234, free = 567;
    int status = 0;
    GetDriveSpace(drive, total, free, status);
    EXPECT_NE(status, 0) << drive;
    EXPECT_EQ(total, 1234) << drive;
    EXPECT_EQ(free, 567) << drive;
  }
}

TEST_F(DriveStats, AnEmptyDriveTextMeasuresTheCurrentDirectory) {
  int64_t total = 0, free = 0;
  int status = 99;
  GetDriveSpace("", total, free, status);
  EXPECT_EQ(status, 0);
  EXPECT_GT(total, 0);
}

}  // namespace
}  // namespace zob
