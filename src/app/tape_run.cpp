#include "app/tape_run.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/child_runner.h"
#include "app/results.h"
#include "base/atomic_file.h"
#include "base/command_file_search.h"
#include "base/drive_map.h"
#include "base/program_exit.h"
#include "base/text.h"
#include "console/clock.h"
#include "console/console.h"
#include "model/command_file.h"
#include "model/run_state.h"
#include "model/tape_report.h"
#include "ui/inform.h"

namespace zob {
namespace {

// ZOB.CMD as lines; nothing when there is none or it cannot be read.
std::optional<std::vector<std::string>> ReadCommandFile() {
  const std::optional<std::string> path = FindCommandFile();
  if (!path) return std::nullopt;
  auto text = ReadWholeFile(*path);
  if (!text) return std::nullopt;
  return CommandFileLines(*text);
}

[[noreturn]] void CommandFileError(Console& con, bool mouse) {
  Inform(con, {.row = 12,
               .col = 20,
               .width = 40,
               .kind = BoxKind::Note,
               .mouse = mouse,
               .sound = WindowSound::Chirp,
               .title = "File Error",
               .message = "There is an error in the tape command file!  Please re-load the "
                          "software from your original floppy disks."});
  ExitProgram(ExitCode::kNoSetWritten);
}

void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

bool IsDriveLetter(char c) { return c >= 'A' && c <= 'Z'; }

int Capital(char c) {
  int code = static_cast<unsigned char>(c);
  return code >= 'a' && code <= 'z' ? code - ('a' - 'A') : code;
}

// The letter of drive i of the range; 0 for a position that is no drive
// letter (nothing is run for it and it is never put into a command). A
// range typed backwards (E through C) covers the letters it names, from
// the lower one.
char DriveAt(const RunState& rs, int i) {
  if (rs.FirstDrive.empty()) return 0;
  int first = Capital(rs.FirstDrive[0]);
  if (!rs.LastDrive.empty()) first = std::min(first, Capital(rs.LastDrive[0]));
  int letter = first + i;
  return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter) : 0;
}

// The drives of the range that are letters, and so are backed up.
int DrivesInRange(const RunState& rs) {
  int count = 0;
  for (int i = 0; i <= rs.DriveSpan; ++i) count += DriveAt(rs, i) != 0 ? 1 : 0;
  return count;
}

// A command of the tape software that could not be started says why on the
// screen, where its own output would have been.
void SayWhenNotStarted(Console& con, const CommandEnd& end) {
  if (!end.started && !end.error.empty()) con.PrintLine("zob: " + end.error + ".");
}

// How a command of the tape software ended, when that decides its outcome
// whatever its screen shows: nothing when it ran to its own end; an empty
// text for a Ctrl-C (the operator's cancel); else why it failed.
std::optional<std::string> FailureOf(const CommandEnd& end) {
  if (!end.started) {
    if (end.error.empty()) return std::string("the tape command is blank");
    return "the tape command could not be started: " + end.error;
  }
  // Its screen could not be followed: what is on it says nothing.
  if (end.screenStuck) return end.error;
  if (end.timedOut) return std::string("the tape command was ended by the time limit");
  int signal = end.signal;
  // The shell reports a program that a signal ended as 128 + the signal.
  if (signal == 0 && end.exitStatus > 128 && end.exitStatus <= 128 + 64) signal = end.exitStatus - 128;
  if (signal == SIGINT) return std::string();
  if (signal != 0) {
    const char* name = ::strsignal(signal);
    return "the tape command was ended by signal " + std::to_string(signal) +
           (name ? std::string(" (") + name + ")" : std::string());
  }
  if (end.exitStatus == 127) return std::string("the tape command was not found (exit status 127)");
  if (end.exitStatus == 126) return std::string("the tape command could not be run (exit status 126)");
  return std::nullopt;
}

// Why the range holds no drive to back up; "" when it holds one.
std::string WhyNoDrive(const RunState& rs, int drivesInRange) {
  if (drivesInRange > 0) return {};
  if (!rs.FirstDrive.empty() && !IsDriveLetter(static_cast<char>(Capital(rs.FirstDrive[0])))) {
    const std::string sw = rs.DiskStats ? "/D" : "/N";
    if (rs.FirstDrive == " ") return "no drive letter follows " + sw;
    return "\"" + rs.FirstDrive + "\" after " + sw + " is not a drive letter";
  }
  // The disk window found the range empty.
  return rs.EmptyRangeReason.empty() ? std::string("the range holds no drive") : rs.EmptyRangeReason;
}

std::string DriveCountText(int count) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%2d", count);
  return buf;
}

// The first line of the back-up's screen: the kind and the drive range.
std::string BackupHeader(const RunState& rs) {
  std::string header = rs.AppendMode ? "Appended " : "";
  header += rs.ModifiedOnly ? "Modified files" : "Complete";
  return header + " back-up " + DriveCountText(DrivesInRange(rs)) + " drives (" + rs.FirstDrive +
         " through " + rs.LastDrive + ").";
}

// One drive's back-up or verify, run with its command of the drives: how
// it ended, from its screen, its skip list and the way the command ended.
DrivePassResult RunDrivePass(Console& con, const RunState& rs, const TapeRunOptions& options, PassKind kind,
                             char letter, const std::string& commandOfDrives) {
  const bool backup = kind == PassKind::Backup;
  const std::string drive(1, letter);
  std::string command = commandOfDrives;
  ReplaceAll(command, "%d", drive);
  DrivePassResult pass;
  pass.pass = kind;
  pass.drive = letter;
  const double started = con.clock().MonotonicSeconds();
  const CommandEnd end = RunCommand(con, command, options.limits, rs.Drives);
  pass.seconds = con.clock().MonotonicSeconds() - started;
  pass.timedOut = end.timedOut;
  pass.exitStatus = end.exitStatus;
  pass.outcome = ReadOutcome(con, {rs.Drives, rs.SkipListName}, drive, backup);
  const TapeReport report = ReadTapeReport(con.screen());
  if (pass.outcome == kCancelled) pass.reason = report.reason;
  // Interrupted (Ctrl-C in a program that does not read the keyboard
  // itself), ended by another signal or the time limit, never started, or
  // not a program the shell could run: it never finished, whatever the
  // screen shows.
  if (const std::optional<std::string> failure = FailureOf(end)) {
    pass.outcome = kCancelled;
    pass.reason = *failure;
  }
  SayWhenNotStarted(con, end);
  if (backup) {
    pass.bytes = report.bytes;
    pass.cartridges = report.cartridges;
  }
  return pass;
}

// A drive's pass into the run: its outcome, and the cartridges it named
// (each once, in the order first used); the listener hears it.
void Record(RunState& rs, const DrivePassResult& pass, const TapeRunOptions& options) {
  rs.Outcome = pass.outcome;
  rs.OutcomeReason = pass.reason;
  for (const std::string& name : pass.cartridges)
    if (std::find(rs.CartridgesUsed.begin(), rs.CartridgesUsed.end(), name) == rs.CartridgesUsed.end())
      rs.CartridgesUsed.push_back(name);
  if (options.listener) options.listener(pass);
}

}  // namespace

TapeSoftwareNames ReadTapeSoftwareNames() {
  auto lines = ReadCommandFile();
  return lines ? TapeSoftwareNamesOf(*lines) : TapeSoftwareNames{};
}

namespace {

// The run's commands from ZOB.CMD, the set's number put into the back-up's.
void TakeCommands(Console& con, RunState& rs) {
  const TapeCommands commands = ReadCommandSection(con, CommandChoiceOf(rs));
  rs.VerifyCommand = commands.verify;
  rs.TapeCheckCommand = commands.tapeCheck;
  rs.BackupCommand = commands.backup;
  ReplaceAll(rs.BackupCommand, "%s", std::to_string(rs.rotation.currentSet + 1));
}

// The tape check, below the header: false when it found no cartridge.
bool TapeInTheDrive(Console& con, const RunState& rs, const TapeRunOptions& options) {
  con.Locate(2, 1);
  SayWhenNotStarted(con, RunCommand(con, rs.TapeCheckCommand, options.limits, rs.Drives));
  return !ReadTapeReport(con.screen()).noTape;
}

}  // namespace

CommandChoice CommandChoiceOf(const RunState& rs) {
  return {rs.TapeSoftwareIndex, rs.AppendMode, rs.ModifiedOnly, rs.TapeSoftwareNames, rs.MousePresent};
}

TapeCommands ReadCommandSection(Console& con, const CommandChoice& choice) {
  auto file = ReadCommandFile();
  if (!file) CommandFileError(con, choice.mouse);
  const CommandSection section =
      CommandSectionOf(*file, choice.softwareIndex, choice.appendMode, choice.modifiedOnly);
  if (!section.found) CommandFileError(con, choice.mouse);

  // The name as the start read it.
  const int index = choice.softwareIndex;
  const std::string name =
      index >= 1 && index <= 10 ? choice.names[static_cast<size_t>(index)] : section.name;
  con.SetColor(14, 0);
  con.PrintLine(name);
  con.SetColor(7, 0);

  if (!section.complete) CommandFileError(con, choice.mouse);
  return {section.verifyCommand, section.tapeCheckCommand, section.backupCommand};
}

void RunBackup(Console& con, RunState& rs, const TapeRunOptions& options) {
  con.SetColor(7, 0);
  con.ClearScreen();
  con.PrintLine(BackupHeader(rs));
  const bool countFromTape = !rs.DiskStats || rs.ModifiedOnly;
  if (countFromTape) rs.TotalBytes = 0;
  rs.OutcomeReason.clear();
  rs.DrivesDone.clear();
  // Nothing to back up is no back-up: no tape software runs, and the
  // run says why.
  if (const std::string why = WhyNoDrive(rs, DrivesInRange(rs)); !why.empty()) {
    rs.Outcome = kCancelled;
    rs.OutcomeReason = "no drive to back up: " + why;
    return;
  }

  TakeCommands(con, rs);
  rs.Outcome = kCompleted;
  if (!TapeInTheDrive(con, rs, options)) {
    rs.Outcome = kNoTape;
    return;
  }

  for (int i = 0; i <= rs.DriveSpan; ++i) {
    const char letter = DriveAt(rs, i);
    if (letter == 0) continue;
    const std::string drive(1, letter);
    const DrivePassResult pass = RunDrivePass(con, rs, options, PassKind::Backup, letter, rs.BackupCommand);
    Record(rs, pass, options);
    if (countFromTape) rs.TotalBytes += pass.bytes;
    if (rs.Outcome == kNoFiles) {
      con.PrintLine("No files to back-up.");
    } else if (rs.Outcome == kCancelled) {
      break;
    } else {
      rs.DrivesDone += drive;
    }
  }
  SayWhenNotStarted(con, RunCommand(con, rs.TapeCheckCommand, options.limits, rs.Drives));
}

void RunVerify(Console& con, RunState& rs, const TapeRunOptions& options) {
  rs.Outcome = kCompleted;
  rs.OutcomeReason.clear();
  for (int i = 0; i <= rs.DriveSpan; ++i) {
    const char letter = DriveAt(rs, i);
    if (letter == 0 || rs.DrivesDone.find(letter) == std::string::npos) continue;
    Record(rs, RunDrivePass(con, rs, options, PassKind::Verify, letter, rs.VerifyCommand), options);
    if (rs.Outcome == kCancelled) return;
  }
  if (rs.Outcome != kCompleted)
    SayWhenNotStarted(con, RunCommand(con, rs.TapeCheckCommand, options.limits, rs.Drives));
}

OutcomeCode ReadOutcome(Console& con, const SkipLists& lists, const std::string& drive, bool checkNoFiles) {
  const char letter = drive.size() == 1 ? drive[0] : 0;
  bool skipped = false;
  if (!lists.name.empty() && IsDriveLetter(letter)) {
    auto path = DrivePath(lists.drives, letter, lists.name);
    // a list of someone else's, or a link, is no list of this run's
    skipped = path && IsOwnRegularFile(*path);
  }
  const OutcomeCode outcome = OutcomeOfCommand(ReadTapeReport(con.screen()), checkNoFiles, skipped);
  if (outcome == kFilesSkipped) CollectSkipList(con, lists.drives, lists.name, drive);
  return outcome;
}

}  // namespace zob
