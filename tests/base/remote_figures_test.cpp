/*
 * Feeds fixed df and du output to the parsers of remote sizes, and ssh addresses to the drive map
 * parser, without connecting anywhere.
 */
#include "base/remote_figures.h"

#include <gtest/gtest.h>

#include "base/drive_map.h"

namespace zob {
namespace {

TEST(RemoteFigures, DfLinesWithBlanksInTheirNamesAndWhatIsNoFigure) {
  struct Case {
    const char* text;
    bool ok;
    // Not the order of df, which prints used before available: the first row's 400000000 is used
    // and its 550000000 is free.
    int64_t total, free, used;
  } cases[] = {
      {"Filesystem     1-blocks      Used Available Capacity Mounted on\n"
       "/dev/sda1   1000000000 400000000 550000000      43% /\n",
       true, 1000000000, 550000000, 400000000},
      {"Filesystem 1-blocks Used Available Capacity Mounted on\n"
       "//nas/my share 2048 1024 512 67% /mnt/my share\n",
       true, 2048, 512, 1024},
      {"Filesystem 1-blocks Used Available Capacity Mounted on\n", false, 0, 0, 0},
      {"", false, 0, 0, 0},
      {"Filesystem 1-blocks Used Available Capacity Mounted on\n/dev/x 10 x 5 50% /\n", false, 0, 0, 0},
      {"Filesystem 1-blocks Used Available Capacity Mounted on\n/dev/x 10 5 5 /\n", false, 0, 0, 0},
  };
  // Blanks in names mean columns cannot be counted from the left: in "//nas/my share 2048" the
  // second word is "share", not the total. A row with a figure that is no number, or without the
  // percentage, gives no result at all.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto d = ParseDfSizes(c.text);
    ASSERT_EQ(d.has_value(), c.ok);
    if (!d) continue;
    EXPECT_EQ(d->status, DriveStatus::kReady);
    EXPECT_EQ(d->totalBytes, c.total);
    EXPECT_EQ(d->freeBytes, c.free);
    EXPECT_EQ(d->usedBytes, c.used);
  }
}

TEST(RemoteFigures, DuBytes) {
  EXPECT_EQ(ParseDuBytes("5242880\t/srv/far data\n"), 5242880);
  // No figure is nullopt rather than 0, so a failed du cannot pass for an empty folder.
  EXPECT_EQ(ParseDuBytes(""), std::nullopt);
  EXPECT_EQ(ParseDuBytes("du: cannot access\n"), std::nullopt);
}

TEST(DriveMapParse, AFolderOfAnotherMachine) {
  DriveMap m = ParseDriveMap(
      "E: ssh://me@host:2222/srv/data/\n"
      "F: ssh://-oProxyCommand=sh/srv\n"
      "G: ssh://host\n");
  EXPECT_EQ(m.dirs['E'], "ssh://me@host:2222/srv/data");
  // count is used because operator[] would add the letter. F has a host that starts with a dash
  // and G has no path, so both become problems instead of drives.
  EXPECT_EQ(m.dirs.count('F'), 0u);
  EXPECT_EQ(m.dirs.count('G'), 0u);
  ASSERT_EQ(m.problems.size(), 2u);
  EXPECT_NE(m.problems[0].find("line 2"), std::string::npos);
}

}  // namespace
}  // namespace zob
