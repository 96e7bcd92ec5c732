#include "model/drive_plan.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "model/run_state.h"

namespace zob {
namespace {

constexpr int64_t kGig = int64_t{1} << 30;

// Drives that measure as the map says; any other drive is not mapped.
struct FakeDrives {
  std::map<char, DriveStatus> status;
  std::string measured;  // the letters asked for, in order
  DriveSpace operator()(std::string_view drive) {
    const char letter = drive.at(0);
    measured += letter;
    auto it = status.find(letter);
    if (it == status.end()) return {DriveStatus::kNoSuchDrive, 0, 0};
    if (it->second != DriveStatus::kReady) return {it->second, 0, 0};
    return {DriveStatus::kReady, 5 * kGig, 2 * kGig, 3 * kGig};
  }
};

TEST(PlanDrives, RangeRowsAndSums) {
  using S = DriveStatus;
  using K = DriveRowKind;
  struct Case {
    const char* name;
    std::string first, last;
    std::map<char, DriveStatus> drives;
    int span;
    std::string lastDrive;
    std::string measured;
    std::string kinds;  // the first five rows: s sizes, . blank, n not ready, f fault
    int64_t used;       // every drive listed
    int64_t rangeUsed;  // the drives backed up
  };
  const std::string all = "CDEFGHIJKLMN";
  // clang-format off
  const Case cases[] = {
      {"automatic: the range ends at the first gap, later drives still count", "C", "",
       {{'C', S::kReady}, {'D', S::kReady}, {'E', S::kNotReady}, {'F', S::kReady}}, 1, "D", all,
       "ssns.", 9 * kGig, 6 * kGig},
      {"automatic: a failed probe reads not ready", "C", "", {{'C', S::kReady}, {'D', S::kProbeFailed}},
       0, "C", all, "sn...", 3 * kGig, 3 * kGig},
      {"automatic: the first drive failing leaves no range", "C", "", {{'D', S::kReady}}, -1, "B",
       all, ".s...", 3 * kGig, 0},
      {"explicit: failures are blank, drives past the range not measured", "C", "E",
       {{'C', S::kReady}, {'D', S::kNotReady}, {'E', S::kReady}, {'F', S::kReady}}, 0, "E", "CDE",
       "s.s..", 6 * kGig, 3 * kGig},
      {"explicit range ending before its start measures nothing", "D", "C", {{'D', S::kReady}}, -1,
       "C", "", ".....", 0, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDrives drives{c.drives, ""};
    const DrivePlan plan = PlanDrives(c.first, c.last, [&](std::string_view drive) { return drives(drive); });
    EXPECT_EQ(plan.span, c.span);
    EXPECT_EQ(plan.lastDrive, c.lastDrive);
    EXPECT_EQ(drives.measured, c.measured);
    std::string kinds;
    for (int i = 0; i < 5; ++i) {
      const K kind = plan.rows[static_cast<size_t>(i)].kind;
      kinds += kind == K::kSizes ? 's' : kind == K::kBlank ? '.' : kind == K::kNotReady ? 'n' : 'f';
    }
    EXPECT_EQ(kinds, c.kinds);
    EXPECT_EQ(plan.usedBytes, c.used);
    EXPECT_EQ(plan.rangeUsedBytes, c.rangeUsed);
    EXPECT_EQ(plan.rows[0].letter, c.first[0]);
  }
}

TEST(PlanDrives, TwelveReadyDrivesEndAtTheTwelfth) {
  const DrivePlan plan = PlanDrives("C", "", [](std::string_view) {
    return DriveSpace{DriveStatus::kReady, 4 * kGig, kGig, 3 * kGig};
  });
  EXPECT_EQ(plan.span, 11);
  EXPECT_EQ(plan.lastDrive, "N");
  EXPECT_EQ(plan.usedBytes, 36 * kGig);
  EXPECT_EQ(plan.totalBytes, 48 * kGig);
  EXPECT_EQ(plan.freeBytes, 12 * kGig);
}

// Drives that are folders have their used space counted apart; drives on
// one file system share its total and free space, counted once.
TEST(PlanDrives, FoldersAndSharedFileSystems) {
  const auto ready = [](std::string_view drive) {
    return drive[0] <= 'F' ? DriveSpace{DriveStatus::kReady, 4 * kGig, kGig, 3 * kGig}
                           : DriveSpace{DriveStatus::kNoSuchDrive, 0, 0};
  };
  // C: the root of file system 1, D: a folder on it, E: a folder on file
  // system 2, F: a drive whose file system is not known
  const auto place = [](char letter) -> DrivePlace {
    switch (letter) {
      case 'C': return {"", 1};
      case 'D': return {"/srv/d", 1};
      case 'E': return {"/mnt/e/data", 2};
      default: return {"", std::nullopt};
    }
  };
  const DrivePlan plan = PlanDrives("C", "", ready, place);
  EXPECT_EQ(plan.span, 3);
  EXPECT_EQ(plan.rows[0].countedFolder, "");
  EXPECT_EQ(plan.rows[1].countedFolder, "/srv/d");
  EXPECT_EQ(plan.rows[2].countedFolder, "/mnt/e/data");
  EXPECT_EQ(plan.rows[3].countedFolder, "");
  EXPECT_TRUE(plan.countingFolders);
  EXPECT_EQ(plan.usedBytes, 6 * kGig);    // C and F; D and E are counted apart
  EXPECT_EQ(plan.totalBytes, 12 * kGig);  // file systems 1 and 2 once, F
  EXPECT_EQ(plan.freeBytes, 3 * kGig);
  RunState rs;
  UseDrivePlan(rs, plan);
  EXPECT_EQ(rs.TotalBytes, 6 * kGig);
  // without a placer no drive is a folder and every drive counts
  EXPECT_FALSE(PlanDrives("C", "", ready).countingFolders);
}

}  // namespace
}  // namespace zob
