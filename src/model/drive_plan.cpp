/*
 * Measures up to twelve drives in letter order from the first one and derives both the rows to
 * show and the range to back up. The first drive that is not ready fixes the range, but the loop
 * goes on, so later drives still get their rows and count in the window's sums. UseDrivePlan then
 * hands the range to the run state.
 */
#include "model/drive_plan.h"

#include <set>

#include "model/run_state.h"

namespace zob {
namespace {

DriveRowKind KindOf(DriveStatus status, bool automatic) {
  if (status == DriveStatus::kReady) return DriveRowKind::kSizes;
  // In a typed range every drive that is not ready gets a blank row; only an automatic range shows
  // the failure.
  if (!automatic || status == DriveStatus::kSizeUnknown || status == DriveStatus::kNoSuchDrive)
    return DriveRowKind::kBlank;
  // A missing folder, a plain file or a device without its medium: each is
  // a drive that is not ready.
  return status == DriveStatus::kProbeFailed || status == DriveStatus::kNotReady ? DriveRowKind::kNotReady
                                                                                 : DriveRowKind::kFault;
}

std::string DriveName(char letter) { return std::string(1, letter) + ":"; }

// Why a range holds no drive: its first drive failed, or the range runs
// backwards (nothing from its first letter on is measured).
std::string WhyEmpty(const DriveRow& first, const std::string& lastDrive, bool automatic) {
  if (!automatic && lastDrive[0] < first.letter)
    return "the range " + DriveName(first.letter) + " to " + DriveName(lastDrive[0]) + " is empty";
  switch (first.space.status) {
    case DriveStatus::kNoSuchDrive: return "there is no drive " + DriveName(first.letter);
    case DriveStatus::kSizeUnknown: return "the size of drive " + DriveName(first.letter) + " cannot be read";
    default: return "drive " + DriveName(first.letter) + " is not ready";
  }
}

}  // namespace

DrivePlan PlanDrives(const std::string& firstDrive, const std::string& lastDrive, const DriveMeasure& measure,
                     const DrivePlacer& place) {
  DrivePlan plan;
  std::set<uint64_t> fileSystems;
  const char first = firstDrive.empty() ? 'C' : firstDrive[0];
  const bool automatic = lastDrive.empty();
  bool gap = false;
  for (int i = 0; i < kDiskWindowDrives; ++i) {
    DriveRow& row = plan.rows[static_cast<size_t>(i)];
    row.letter = static_cast<char>(first + i);
    if (automatic || row.letter <= lastDrive[0]) row.space = measure(std::string(1, row.letter));
    row.kind = KindOf(row.space.status, automatic);
    if (row.space.status != DriveStatus::kReady) {
      // Only the first failure sets span: with C and D ready and E failing at i = 2, span is 1,
      // and a ready F no longer changes it.
      if (!gap) plan.span = i - 1;
      gap = true;
      continue;
    }
    const DrivePlace where = place ? place(row.letter) : DrivePlace{};
    row.countedFolder = where.folder;
    if (row.countedFolder.empty()) {
      plan.usedBytes += row.space.usedBytes;
      if (!gap) plan.rangeUsedBytes += row.space.usedBytes;
    } else
      plan.countingFolders = true;
    // insert().second is false for a file system already met, so its total and free space are not
    // added twice; a drive without a known file system is added each time.
    if (!where.fileSystem || fileSystems.insert(*where.fileSystem).second) {
      plan.totalBytes += row.space.totalBytes;
      plan.freeBytes += row.space.freeBytes;
    }
  }
  if (!gap) plan.span = kDiskWindowDrives - 1;
  if (plan.span < 0) plan.whyEmpty = WhyEmpty(plan.rows[0], lastDrive, automatic);
  // From C with span 1 the automatic last drive is D; a typed one is kept even when a failure made
  // span shorter.
  plan.lastDrive = automatic ? std::string(1, static_cast<char>(first + plan.span)) : lastDrive;
  return plan;
}

// Replaces the DriveSpan and LastDrive that ApplyCommandLine stored, so it has to run after it.
void UseDrivePlan(RunState& rs, const DrivePlan& plan) {
  rs.DriveSpan = plan.span;
  rs.EmptyRangeReason = plan.whyEmpty;
  rs.LastDrive = plan.lastDrive;
  rs.TotalBytes = plan.rangeUsedBytes;
}

}  // namespace zob
