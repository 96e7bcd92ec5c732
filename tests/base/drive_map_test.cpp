/*
 * Checks how a drive map, which ties drive letters to folders, is parsed from text, built from a
 * mount table, queried and loaded from disk. The parsing, lookup and mount tests work on strings
 * and maps in memory. The DriveMapFile tests write real map files and go through LoadDriveMap,
 * which depends on ZOB_DRIVES and the current directory. Both belong to the whole process, so the
 * fixture puts them back after each test.
 */
#include "base/drive_map.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace zob {
namespace {

namespace fs = std::filesystem;

TEST(DriveMapParse, LettersCommentsAndProblems) {
  DriveMap m = ParseDriveMap(
      "* the drives of this machine\r\n"
      "\n"
      "   \t\n"
      "C: /\r\n"
      "d:\t/home/me  \n"
      "E:/data\n"
      "  * an indented comment\n"
      "1: /nowhere\n"
      "F /missing/colon\n"
      "G:\n"
      "C: /again\n"
      "[: /bracket\n"
      "H: /with blank");
  // The size is checked before the lookups because operator[] on a map adds a missing letter and
  // would change the count.
  EXPECT_EQ(m.dirs.size(), 4u);
  EXPECT_EQ(m.dirs['C'], "/");
  EXPECT_EQ(m.dirs['D'], "/home/me");
  EXPECT_EQ(m.dirs['E'], "/data");
  EXPECT_EQ(m.dirs['H'], "/with blank");
  ASSERT_EQ(m.problems.size(), 5u);
  EXPECT_NE(m.problems[0].find("line 8"), std::string::npos);
  EXPECT_NE(m.problems[3].find("twice"), std::string::npos);
}

TEST(DriveMapParse, EmptyTextGivesNoDrives) {
  DriveMap m = ParseDriveMap("");
  EXPECT_TRUE(m.dirs.empty());
  EXPECT_TRUE(m.problems.empty());
}

TEST(DriveMapLookup, OnlyLettersMapToDirectories) {
  DriveMap m;
  m.dirs['C'] = "/";
  m.dirs['D'] = "/srv/d";
  EXPECT_EQ(DriveDirectory(m, 'c'), "/");
  EXPECT_EQ(DriveDirectory(m, 'D'), "/srv/d");
  EXPECT_FALSE(DriveDirectory(m, 'E'));
  // These include the direct ASCII neighbours of A-Z and a-z, where a range check that is off by
  // one would show. The character is printed as a number so that NUL can be read in a failure.
  for (char c : {'[', '@', '1', ':', '\0', '{', '`'}) EXPECT_FALSE(DriveDirectory(m, c)) << int(c);
  // The colon goes and backslashes become slashes. A drive at the root must not give
  // "//SkipList.txt".
  EXPECT_EQ(DrivePath(m, 'C', ":\\SkipList.txt"), "/SkipList.txt");
  EXPECT_EQ(DrivePath(m, 'd', ":\\Tape.err"), "/srv/d/Tape.err");
  EXPECT_EQ(DrivePath(m, 'D', ":\\sub\\x.txt"), "/srv/d/sub/x.txt");
  EXPECT_EQ(DrivePath(m, 'D', ""), "/srv/d");
  EXPECT_FALSE(DrivePath(m, 'Q', ":\\SkipList.txt"));
  std::vector<std::string> env = DriveEnvironment(m);
  EXPECT_EQ(env, (std::vector<std::string>{"ZOB_DRIVE_C=/", "ZOB_DRIVE_D=/srv/d"}));
}

TEST(DriveMapMounts, LocalBlockDevicesInMountOrderEachOnce) {
  // The third field is the device number. 8:17 appears at /home, /srv and /again and counts once,
  // at /home, its first mount. \040 is the octal escape for a blank. The proc, tmpfs, nfs4 and
  // loop mounts get no letter.
  const char* info =
      "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
      "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
      "29 28 0:26 / /run rw - tmpfs tmpfs rw\n"
      "40 28 8:17 / /home rw shared:5 - ext4 /dev/sdb1 rw\n"
      "41 28 8:17 /srv /srv rw - ext4 /dev/sdb1 rw\n"  // bind mount
      "42 28 8:33 / /mnt/my\\040disk rw - xfs /dev/sdc1 rw\n"
      "43 28 0:50 / /net rw - nfs4 server:/export rw\n"
      "44 28 8:17 / /again rw - ext4 /dev/sdb1 rw\n"  // the same device again
      "45 28 254:0 / /root-again rw - ext4 /dev/vda rw\n"
      "46 28 7:0 / /snap/core rw - squashfs /dev/loop0 ro\n"
      "47 28 8:49 / /media/usb rw master:1 - vfat /dev/sdd1 rw\n"
      "garbage\n";
  DriveMap m = DriveMapFromMounts(info);
  std::map<char, std::string> want{{'C', "/"}, {'D', "/home"}, {'E', "/mnt/my disk"}, {'F', "/media/usb"}};
  EXPECT_EQ(m.dirs, want);
}

class DriveMapFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("zob-drvmap-" + std::to_string(::getpid()));
    fs::create_directories(dir / "demo");
    old = fs::current_path();
  }
  void TearDown() override {
    unsetenv("ZOB_DRIVES");
    // The process leaves the folder before it is deleted; otherwise later calls that ask for the
    // current directory would fail.
    fs::current_path(old);
    fs::remove_all(dir);
  }
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // LoadDriveMap reads it.
  void Write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
  fs::path dir, old;
};

TEST_F(DriveMapFile, ZobDrivesNamesTheFileAndRelativeDirsFollowIt) {
  Write(dir / "demo" / "my.drv", "C: disks/c\nD: ../other/\nE: /abs\nF: ssh://host/srv\n");
  setenv("ZOB_DRIVES", (dir / "demo" / "my.drv").c_str(), 1);
  DriveMap m = LoadDriveMap();
  EXPECT_EQ(m.source, (dir / "demo" / "my.drv").string());
  // Relative folders start from the map file's own folder, not the current directory: "../other/"
  // in demo becomes dir/other, without its last slash. None of these folders exists, so loading
  // does not require them to.
  EXPECT_EQ(m.dirs['C'], (dir / "demo" / "disks" / "c").string());
  EXPECT_EQ(m.dirs['D'], (dir / "other").string());
  EXPECT_EQ(m.dirs['E'], "/abs");
  EXPECT_EQ(m.dirs['F'], "ssh://host/srv");  // another machine's: no folder here
}

TEST_F(DriveMapFile, ZobDrvInTheCurrentDirectory) {
  Write(dir / "ZOB.DRV", "* only one\nC: demo\n");
  fs::current_path(dir);
  DriveMap m = LoadDriveMap();
  // The source stays the bare file name, while the folder it names is made absolute.
  EXPECT_EQ(m.source, "ZOB.DRV");
  EXPECT_EQ(m.dirs.size(), 1u);
  EXPECT_EQ(m.dirs['C'], (dir / "demo").string());
}

TEST_F(DriveMapFile, WithoutAMapCIsTheRoot) {
  fs::current_path(dir);
  DriveMap m = LoadDriveMap();
  EXPECT_TRUE(m.source.empty());
  EXPECT_EQ(m.dirs['C'], "/");
  EXPECT_TRUE(m.problems.empty());
}

TEST_F(DriveMapFile, AMissingNamedMapIsReported) {
  fs::current_path(dir);
  setenv("ZOB_DRIVES", (dir / "absent.drv").c_str(), 1);
  DriveMap m = LoadDriveMap();
  EXPECT_EQ(m.dirs['C'], "/");
  ASSERT_EQ(m.problems.size(), 1u);
  EXPECT_NE(m.problems[0].find("absent.drv"), std::string::npos);
}

}  // namespace
}  // namespace zob
