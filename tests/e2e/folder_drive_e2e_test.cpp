// A drive that is a folder, beside a drive that is the root of the same file
// system, through the real program: the folder's used space is its data,
// TOTAL counts the file system once, and the rate of a run follows from the
// data backed up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "e2e/harness.h"

namespace zobtest {
namespace {

namespace fs = std::filesystem;

std::string CommandFile(const std::string& backup) {
  return "TAPESW   Folder Tape\r\necho verify %d\r\necho list\r\necho restore\r\necho check\r\n" + backup +
         "\r\necho append %s %d\r\necho modified %s %d\r\necho modified-append %s %d\r\n";
}

// The root of the file system that holds path.
fs::path MountRootOf(fs::path path) {
  struct stat here {
  }, up{};
  path = fs::canonical(path);
  while (path != path.root_path()) {
    if (::stat(path.c_str(), &here) != 0 || ::stat(path.parent_path().c_str(), &up) != 0) break;
    if (here.st_dev != up.st_dev) return path;
    path = path.parent_path();
  }
  return path;
}

// A figure of the disk window (" 66.7Gb") in Mb; -1 when it is none.
double Megabytes(const std::string& figure) {
  double value = 0;
  char unit = 0;
  if (std::sscanf(figure.c_str(), "%lf%cb", &value, &unit) != 2) return -1;
  switch (unit) {
    case 'M': return value;
    case 'G': return value * 1024;
    case 'T': return value * 1024 * 1024;
    default: return -1;
  }
}

// Free space read a moment apart: other programs (and the tests running
// beside this one) write meanwhile, so the last digit may move.
void ExpectAboutTheSameFree(const std::string& a, const std::string& b, const std::string& screen) {
  const double x = Megabytes(a), y = Megabytes(b);
  ASSERT_GE(x, 0) << a << "\n" << screen;
  ASSERT_GE(y, 0) << b << "\n" << screen;
  EXPECT_NEAR(x, y, 0.01 * std::max(x, y) + 1) << a << " against " << b << "\n" << screen;
}

// A number of megabytes as the disk window shows it, for ExpectAboutTheSameFree.
std::string FigureOf(double megabytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1fMb", megabytes);
  return buf;
}

class FolderDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir("zob-folder");
    fs::create_directories(dir + "/d/inner");
    WriteFile(dir + "/d/inner/five", std::string(5 * 1048576, 'x'));
  }
  void TearDown() override { fs::remove_all(dir); }
  Options Opts(const std::string& map, const std::string& backup, std::vector<std::string> args = {}) {
    WriteFile(dir + "/drives.map", map);
    WriteFile(dir + "/ZOB.CMD", CommandFile(backup));
    Options o;
    o.cwd = dir;
    o.args = std::move(args);
    o.env = {"ZOB_DRIVES=" + dir + "/drives.map"};
    return o;
  }
  // Waits for the main screen with every figure counted.
  static void StartCounted(Pty& pty) {
    ASSERT_TRUE(pty.WaitForText("Next to verify")) << pty.ScreenText();
    for (int i = 0; i < 200 && pty.ScreenText().find("counting") != std::string::npos; ++i) pty.Pump(50);
    ASSERT_EQ(pty.ScreenText().find("counting"), std::string::npos) << pty.ScreenText();
    pty.Settle();
  }
  std::string dir;
};

TEST_F(FolderDrive, FiguresAndTotalBesideItsFileSystemsRoot) {
  const std::string fsRoot = MountRootOf(dir).string();
  Pty pty(Opts("C: " + fsRoot + "\nD: " + dir + "/d\n", "echo backup %s %d"));
  StartCounted(pty);
  const std::string c = pty.RowText(7), d = pty.RowText(8), total = pty.RowText(20);
  // D: the same file system's total and free space, its own data as used
  EXPECT_EQ(d.substr(11, 9), c.substr(11, 9)) << pty.ScreenText();
  EXPECT_EQ(d.substr(20, 9), "   5.0Mb ") << pty.ScreenText();
  ExpectAboutTheSameFree(d.substr(29, 8), c.substr(29, 8), pty.ScreenText());
  EXPECT_NE(c.substr(20, 9), "   5.0Mb ");
  // TOTAL: that file system once
  EXPECT_EQ(total.substr(11, 8), c.substr(11, 8)) << pty.ScreenText();
  ExpectAboutTheSameFree(total.substr(29, 8), c.substr(29, 8), pty.ScreenText());
  const std::string used = total.substr(20, 8);
  EXPECT_TRUE(used.find_first_not_of(" 0123456789.") == 6 && used[7] == 'b') << total;
  pty.Send("\x1b");
  EXPECT_EQ(pty.WaitExit(), 99);
}

TEST_F(FolderDrive, TapesNeededAndTheRateFollowTheFolderData) {
  // the back-up takes a second or more, so that the rate is a number
  Pty pty(Opts("C: " + dir + "/d\n", "sleep 1", {"2"}));
  StartCounted(pty);
  EXPECT_EQ(pty.RowText(7).substr(20, 9), "   5.0Mb ") << pty.ScreenText();
  EXPECT_EQ(pty.RowText(20).substr(20, 8), "   5.0Mb");
  EXPECT_EQ(pty.RowText(22).substr(74, 2), " 1") << pty.ScreenText();  // 5 Mb on one 120 Mb tape
  pty.Send("g");
  ASSERT_TRUE(pty.WaitForText("Actual rate:", 20000)) << pty.ScreenText();
  pty.Settle();
  const std::string screen = pty.ScreenText();
  const size_t at = screen.find("Total time:  ");
  ASSERT_NE(at, std::string::npos) << screen;
  const int h = std::stoi(screen.substr(at + 13, 2)), m = std::stoi(screen.substr(at + 16, 2)),
            s = std::stoi(screen.substr(at + 19, 2));
  const double minutes = 60.0 * h + m + s / 60.0;
  ASSERT_GT(minutes, 0.0);
  char rate[64];
  std::snprintf(rate, sizeof rate, "Actual rate:  %7.3f Mb/minute", 5.0 / minutes);
  EXPECT_NE(screen.find(rate), std::string::npos) << rate << "\n" << screen;
  pty.Send("\r");
  ASSERT_TRUE(pty.WaitForText("back-up your information regularly.")) << pty.ScreenText();
  pty.Send("\r");
  EXPECT_EQ(pty.WaitExit(), 1);
}

// Used is what the file system holds, reserved blocks left out; Free stays
// what a user may still write.
TEST_F(FolderDrive, UsedAtAFileSystemsRootLeavesOutItsReservedBlocks) {
  const std::string fsRoot = MountRootOf(dir).string();
  Pty pty(Opts("C: " + fsRoot + "\n", "echo backup %s %d"));
  StartCounted(pty);
  struct statvfs vfs {};
  ASSERT_EQ(::statvfs(fsRoot.c_str(), &vfs), 0);
  const double unit = static_cast<double>(vfs.f_frsize) / 1048576;
  const double used = static_cast<double>(vfs.f_blocks - vfs.f_bfree) * unit;
  const double free = static_cast<double>(vfs.f_bavail) * unit;
  const std::string c = pty.RowText(7);
  EXPECT_NEAR(Megabytes(c.substr(20, 8)), used, 0.01 * used + 200) << pty.ScreenText();
  ExpectAboutTheSameFree(c.substr(29, 8), FigureOf(free), pty.ScreenText());
  pty.Send("\x1b");
  EXPECT_EQ(pty.WaitExit(), 99);
}

// Drives after a gap in the range are shown and added up in TOTAL, but are
// not backed up: the tapes needed count only the range.
TEST_F(FolderDrive, DrivesAfterAGapAreListedButNotCounted) {
  fs::create_directories(dir + "/e");
  WriteFile(dir + "/e/sparse", "");
  fs::resize_file(fs::path(dir + "/e/sparse"), 300 * 1048576ull);  // 300 Mb of data, no blocks
  Pty pty(Opts("C: " + dir + "/d\nD: " + dir + "/missing\nE: " + dir + "/e\n", "echo backup %s %d"));
  StartCounted(pty);
  EXPECT_EQ(pty.RowText(9).substr(20, 9), " 300.0Mb ") << pty.ScreenText();
  EXPECT_EQ(pty.RowText(20).substr(20, 8), " 305.0Mb") << pty.ScreenText();
  EXPECT_EQ(pty.RowText(22).substr(74, 2), " 1") << pty.ScreenText();  // 5 Mb on one 120 Mb tape
  pty.Send("\x1b");
  EXPECT_EQ(pty.WaitExit(), 99);
}

// A figure that would fill its six places moves to the next unit, so that a
// blank always parts it from the figure before it.
TEST_F(FolderDrive, AFigureNeverTouchesItsNeighbour) {
  fs::create_directories(dir + "/big");
  WriteFile(dir + "/big/sparse", "");
  fs::resize_file(fs::path(dir + "/big/sparse"), 1434 * 1048576ull + 838861);  // 1434.8 Mb
  Pty pty(Opts("C: " + dir + "/big\n", "echo backup %s %d"));
  StartCounted(pty);
  const std::string c = pty.RowText(7);
  EXPECT_EQ(c.substr(18, 10), "b    1.4Gb") << pty.ScreenText();
  EXPECT_EQ(pty.RowText(20).substr(18, 10), "b    1.4Gb") << pty.ScreenText();
  EXPECT_EQ(pty.RowText(22).substr(73, 3), " 12") << pty.ScreenText();  // 1434.8 Mb on 120 Mb tapes
  pty.Send("\x1b");
  EXPECT_EQ(pty.WaitExit(), 99);
}

}  // namespace
}  // namespace zobtest
