// The run state: the values the steps of a run hand on to each other and
// the screens show. main owns it for the whole run and hands it to the
// steps; the screens only read it (the main menu changes the rotation
// through the model's rules).
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "base/drive_map.h"
#include "model/outcome.h"
#include "model/rotation.h"

namespace zob {

inline const std::string kNeverUsed = "Never      ";  // "Never" and six blanks

// The names of the tape software in ZOB.CMD, index 1 to 10.
using TapeSoftwareNames = std::array<std::string, 11>;

struct RunState {
  // The configuration block and what it sets.
  std::string ConfigText;
  int TapeTypeIndex = 0;
  int TapeSoftwareIndex = 0;
  int ScheduleIndex = 0;
  int MaxHighestSet = 0;
  int WindowTop = 0;
  std::string SkipListName;  // ":\name" of the tape software's list of skipped files

  // The drive letters' folders (ZOB.DRV or the mounts), read at the start.
  DriveMap Drives;

  // The command line.
  std::string CommandTail;  // as typed: the program's arguments joined by single blanks
  bool BackupEnabled = true;
  bool DiskStats = true;
  bool ModifiedOnly = false;
  bool AppendMode = false;
  bool MousePresent = false;  // a mouse answered the reset

  // The history and the rotation worked out from it.
  std::array<std::string, 8> History{kNeverUsed, kNeverUsed, kNeverUsed, kNeverUsed,
                                     kNeverUsed, kNeverUsed, kNeverUsed, kNeverUsed};
  // highestSet starts as configured (0: counted from the records).
  Rotation rotation{.highestSet = 0, .lastBackupSet = 0, .lastVerifiedSet = 0};

  // The drives backed up.
  std::string FirstDrive = "C";
  std::string LastDrive;
  int DriveSpan = 0;
  std::string EmptyRangeReason;  // why the measured range holds no drive ("drive C: is not ready")
  int64_t TotalBytes = 0;        // 64-bit: today's disks are far beyond 2 GiB

  // The tape software and its run.
  zob::TapeSoftwareNames TapeSoftwareNames{};
  std::string BackupCommand;
  std::string TapeCheckCommand;
  std::string VerifyCommand;
  std::string DrivesDone;
  OutcomeCode Outcome = kCompleted;
  // Why the run did not complete, when more is known than the outcome's own
  // text says ("wrong cartridge (set 1 in the drive, set 3 wanted)"); empty
  // otherwise.
  std::string OutcomeReason;
  // The cartridges the run's back-ups wrote on, as the tape software named
  // them, each once in the order first used.
  std::vector<std::string> CartridgesUsed;
};

}  // namespace zob
