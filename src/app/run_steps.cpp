#include "app/run_steps.h"

#include <string>

#include "app/command_line_step.h"
#include "app/config_file.h"
#include "app/history_file.h"
#include "app/results.h"
#include "app/tape_run.h"
#include "base/drive_map.h"
#include "base/drive_stats.h"
#include "console/clock.h"
#include "console/console.h"
#include "model/drive_plan.h"
#include "model/outcome.h"

namespace zob {
namespace {

// With disk statistics the drives measured decide the range, and the data
// under the drives that are folders is counted meanwhile.
void MeasureDisks(RunState& rs, RunFace& face, FolderFigures& figures, SshConnections& ssh) {
  if (!rs.DiskStats) {
    face.ShowDisks(rs, nullptr);
    return;
  }
  const DriveMap& drives = rs.Drives;
  const DrivePlan plan = PlanDrives(
      rs.FirstDrive, rs.LastDrive, [&](std::string_view d) { return MeasureDrive(drives, d, ssh); },
      [&](char letter) { return PlaceOfDrive(drives, letter); });
  UseDrivePlan(rs, plan);
  face.ShowDisks(rs, &plan);
  figures.Await(plan, rs.WindowTop);
}

// The back-up, and the verification when it is due; true when the
// verification ran.
bool RunTapeSoftware(Console& con, RunState& rs, RunFace& face) {
  const TapeRunOptions options = face.TapeOptions();
  const std::string startTime = con.clock().TimeOfDayText();
  face.BeforeTapeSoftware();
  con.ClearScreen();
  RunBackup(con, rs, options);
  // A drive that ended with skipped files ends the pass before the
  // verification, and a run that backed up no drive has nothing to verify
  // (its outcome stays that of the back-up pass).
  bool verified = false;
  if (rs.Outcome == kNoTape) {
    face.NoTape();
  } else if (VerifiesAfterBackup(rs.Outcome, rs.rotation.currentSet, rs.rotation.verifySet,
                                 !rs.DrivesDone.empty()) &&
             face.MayVerify(rs)) {
    RunVerify(con, rs, options);
    verified = true;
  }
  // The history claims a verification only when one ran to its end.
  if (!verified) rs.rotation.verifySet = -1;
  const Elapsed elapsed = ElapsedTime(startTime, con.clock().TimeOfDayText());
  const RunOutcome outcome =
      DecideOutcome({rs.Outcome, rs.TotalBytes, rs.DiskStats, rs.ModifiedOnly, !rs.DrivesDone.empty()});
  rs.Outcome = outcome.counted;
  face.TapeSoftwareDone(rs, outcome, elapsed);
  return verified;
}

}  // namespace

ExitCode RunSteps(Console& con, SshConnections& ssh, RunState& rs, RunFace& face) {
  rs.Drives = LoadDriveMap();
  rs.TapeSoftwareNames = ReadTapeSoftwareNames();
  face.Opening();
  ReadConfiguration(rs);
  face.Configured();
  ParseCommandLine(con, rs);
  rs.MousePresent = face.MouseAnswers();
  face.CommandLineRead(rs);
  const HistoryRead history = ReadHistory(RotationSettingsOf(rs));
  rs.History = history.records;
  rs.rotation = history.rotation;
  face.HistoryRead();
  FolderFigures figures(con, ssh);
  MeasureDisks(rs, face, figures, ssh);
  face.Choose(rs, figures);
  DeleteOldSkipList(rs.Drives, rs.SkipListName);
  rs.Outcome = kCompleted;
  const bool verifyRan = rs.BackupEnabled && RunTapeSoftware(con, rs, face);
  face.Results(rs, verifyRan);
  if (RecordsHistory(rs.Outcome)) {
    face.BeforeRecord(rs, verifyRan);
    WriteHistory(rs.History, HistoryRunOf(rs, con.clock()));
    face.Recorded();
  }
  face.Closing();
  return ExitCodeOf(rs.Outcome, rs.rotation.currentSet);
}

}  // namespace zob
