/*
 * Probes and measures drives through a map whose letters lead to real folders, a missing path, a
 * plain file and a loop of links, made afresh for each test. ProbeDrive is checked for its status
 * alone and MeasureDrive for status and sizes, the latter against a statvfs call made by the test
 * itself. The mapped drives are all local paths, and the shared ssh object is only passed along.
 */
#include "base/drive_stats.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/drive_map.h"
#include "base/ssh_connections.h"

namespace zob {
namespace {

SshConnections ssh;  // made only when a test reaches another machine

namespace fs = std::filesystem;

class DriveStats : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("zob-drvstat-" + std::to_string(::getpid()));
    fs::create_directories(root / "c");
    fs::create_directories(root / "d");
    std::ofstream(root / "plain-file") << "x";
    // Each link points at the other, so the path exists but following it fails. That gives an
    // error other than the missing folder of E.
    fs::create_symlink(root / "loop-b", root / "loop-a");
    fs::create_symlink(root / "loop-a", root / "loop-b");
    m.dirs['C'] = (root / "c").string();
    m.dirs['D'] = (root / "d").string();
    // Never created, so that probing E meets a missing path.
    m.dirs['E'] = (root / "not-mounted").string();
    m.dirs['F'] = (root / "plain-file").string();
    m.dirs['G'] = (root / "loop-a").string();
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
  DriveMap m;
};

TEST_F(DriveStats, ProbeStatuses) {
  struct Case {
    std::string drive;
    DriveStatus status;
  } cases[] = {
      // either case, anything after the letter
      {"C", DriveStatus::kReady},
      {"c", DriveStatus::kReady},
      {"D:", DriveStatus::kReady},
      {"E", DriveStatus::kProbeFailed},  // missing directory: not ready
      {"F", DriveStatus::kNotReady},     // not a directory
      {"G", DriveStatus::kProbeFailed},  // any other failure
      {"H", DriveStatus::kNoSuchDrive},
      {"Z", DriveStatus::kNoSuchDrive},  // not mapped
      // not a letter
      {"[", DriveStatus::kNoSuchDrive},
      {"1", DriveStatus::kNoSuchDrive},
      {"@", DriveStatus::kNoSuchDrive},
  };
  // A path that cannot be resolved, as for E and G, is a failed probe, while one that resolves to
  // something other than a folder, as for F, is not ready.
  for (const Case& c : cases) EXPECT_EQ(ProbeDrive(m, c.drive, ssh), c.status) << c.drive;
}

TEST_F(DriveStats, SizesOfAReadyDriveAreThoseOfItsFileSystem) {
  const DriveSpace space = MeasureDrive(m, "c", ssh);
  ASSERT_EQ(space.status, DriveStatus::kReady);
  const int64_t total = space.totalBytes, free = space.freeBytes;
  struct statvfs v {};
  ASSERT_EQ(statvfs((root / "c").c_str(), &v), 0);
  // f_blocks counts in units of f_frsize, not f_bsize. The total is compared exactly, unlike the
  // free space.
  EXPECT_EQ(total, static_cast<int64_t>(v.f_blocks) * static_cast<int64_t>(v.f_frsize));
  // free space moves while other programs write; it stays within a margin
  const int64_t want = static_cast<int64_t>(v.f_bavail) * static_cast<int64_t>(v.f_frsize);
  // The margin is 512 MiB either way. The free figure expected is f_bavail, what an ordinary user
  // may still fill, without the blocks reserved for root.
  EXPECT_NEAR(static_cast<double>(free), static_cast<double>(want), 512.0 * 1048576);
  EXPECT_GT(total, 0);
  EXPECT_LE(free, total);
}

TEST_F(DriveStats, AFailedProbeMeasuresNoSizes) {
  // A missing folder, an unmapped letter and a link loop: three ways to fail, each of which must
  // leave the sizes at zero.
  for (const char* drive : {"E", "H", "G"}) {
    const DriveSpace space = MeasureDrive(m, drive, ssh);
    EXPECT_NE(space.status, DriveStatus::kReady) << drive;
    EXPECT_EQ(space.totalBytes, 0) << drive;
    EXPECT_EQ(space.freeBytes, 0) << drive;
  }
}

// No letter is looked up here. The current directory is whatever the test was started in, so its
// size can only be checked to be above zero.
TEST_F(DriveStats, AnEmptyDriveTextMeasuresTheCurrentDirectory) {
  const DriveSpace space = MeasureDrive(m, "", ssh);
  EXPECT_EQ(space.status, DriveStatus::kReady);
  EXPECT_GT(space.totalBytes, 0);
}

}  // namespace
}  // namespace zob
