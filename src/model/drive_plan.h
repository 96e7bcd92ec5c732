// The drives of a run: which ones are measured and shown in the disk
// window, and the range that is backed up, decided from the command line's
// first and last drive and from what the drives measured.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/drive_stats.h"
#include "base/folder_usage.h"

namespace zob {

inline constexpr int kDiskWindowDrives = 12;

// How a drive's row of the disk window reads.
enum class DriveRowKind {
  kSizes,     // total, used and free
  kBlank,     // no letter and no text: outside the range, or no such drive
  kNotReady,  // "Drive Not Ready"
  kFault,     // "Drive Fault" and the status
};

struct DriveRow {
  char letter = 'C';
  DriveRowKind kind = DriveRowKind::kBlank;
  DriveSpace space;
  // A ready drive that is a folder: its used space is the data under this
  // directory, counted apart (and not in the plan's used sum).
  std::string countedFolder;
};

struct DrivePlan {
  std::array<DriveRow, kDiskWindowDrives> rows{};
  int span = -1;         // the drives backed up after the first (-1: none at all)
  std::string whyEmpty;  // with span -1: why ("drive C: is not ready")
  std::string lastDrive;
  // Sums over the drives that measured; the total and free space of a file
  // system that several drives live on count once.
  int64_t usedBytes = 0, totalBytes = 0, freeBytes = 0;
  int64_t rangeUsedBytes = 0;    // the used space of the drives in the range, what a back-up takes
  bool countingFolders = false;  // some used space is still to be counted
};

using DriveMeasure = std::function<DriveSpace(std::string_view drive)>;
using DrivePlacer = std::function<DrivePlace(char letter)>;

// lastDrive empty: the range ends before the first drive that fails, but
// every drive is measured and shown; else the drives from firstDrive to
// lastDrive are measured and any failure ends the range. `place`, when
// given, says which ready drives are folders and which file system each is
// on.
DrivePlan PlanDrives(const std::string& firstDrive, const std::string& lastDrive, const DriveMeasure& measure,
                     const DrivePlacer& place = {});

struct RunState;
// The run backs up the plan's range and counts its used bytes.
void UseDrivePlan(RunState& rs, const DrivePlan& plan);

}  // namespace zob
