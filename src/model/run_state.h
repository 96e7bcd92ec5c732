// The one record of values that the back-up run and the screens share. It is
// created at start and lives until exit; every part reads and writes it
// directly.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "console/cell.h"
#include "model/outcome.h"

namespace zob {


inline const std::string kNeverUsed = "Never      ";  // "Never" and six blanks

struct RunState {
  int MousePresent = 0;  // -1 when a mouse answered the reset, else 0
  std::string ConfigText;
  int WindowTop = 0;
  int TapeTypeIndex = 0;
  int TapeSoftwareIndex = 0;
  int HighestSet = 0;
  int TapeWindowLeft = 0;
  int ScheduleIndex = 0;
  int CurrentSet = 0;
  int LastBackupSet = 0;
  std::string BackupCommand;
  std::string TapeCheckCommand;
  std::string VerifyCommand;
  int MaxHighestSet = 0;
  std::string DrivesDone;
  bool BackupEnabled = true;
  int DriveSpan = 0;
  int LastVerifiedSet = 0;
  int VerifySet = 0;
  int NextVerifySet = 0;
  int64_t TotalBytes = 0;  // 64-bit: today's disks are far beyond 2 GiB
  // Bytes the tape software reported on its screen in this run, whatever the
  // switches; the rate is worked out from them when there are any, since the
  // used space of a file system says little about a drive mapped to a folder.
  int64_t ReportedBytes = 0;
  float TapesNeeded = 0;
  bool DiskStats = true;
  std::string FirstDrive = "C";
  std::string LastDrive;
  bool ModifiedOnly = false;
  bool AppendMode = false;
  OutcomeCode Outcome = kCompleted;
  std::string SkipListName;
  std::array<std::string, 8> History{kNeverUsed, kNeverUsed, kNeverUsed, kNeverUsed,
                                     kNeverUsed, kNeverUsed, kNeverUsed, kNeverUsed};
  std::array<std::string, 12> DriveLabels{};
  std::array<bool, 8> Verified{};
  zob::ScreenBuffer ScreenBuffer{};  // the main screen, saved while the tape software runs
  std::array<std::string, 11> TapeSoftwareNames{};  // index 1 to 10
  std::string StartTime, EndTime;
  int ElapsedHours = 0, ElapsedMinutes = 0, ElapsedSeconds = 0;
  // The command-line tail, as typed (the program's arguments joined by single
  // blanks).
  std::string CommandTail;
};

// The program's run state. Tests reset it with ResetRunState().
RunState& RS();
void ResetRunState();

}  // namespace zob
