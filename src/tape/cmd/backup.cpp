// zob-tape backup: one drive onto the cartridge, as one tar archive with
// its index, its digests and its entry in the catalogue. The run's flow:
// the command line, the drive and its lock, then each step in its order.
#include "tape/cmd/backup_run.h"

#include <cctype>
#include <iostream>
#include <memory>

#include "tape/format/error.h"
#include "tape/format/fields.h"
#include "tape/format/label.h"

namespace zobtape {

int Backup(const BackupRequest& request) {
  Screen s;
  s.Clear();
  try {
    return BackupRun(s, request).Run();
  } catch (const TapeError& e) {
    s.Figure(kRowBytes, "Bytes written", kNoneKept);
    return Terminated(s, "Backup", "The back-up failed.", {e.what()});
  }
}

int BackupRun::Run() {
  if (auto end = Start()) return *end;
  const bool follow = ArchivesWrittenInRun(drive_, label_->id) > 0;
  fromStart_ = !follow && !rq_.append;
  s_.Row(kRowCartridge, " Cartridge " + Shorten(medium_->CartridgeName(), 30) + "  " + SetName(set_) +
                            (blank_ ? " (labelled now)" : "") +
                            (changedTo_.empty() ? "" : " (loaded by the changer)") + "  " +
                            (fromStart_ ? "from the start" : "after what it holds"));
  if (auto end = PrepareSnapshot()) return *end;
  if (fromStart_ && !medium_->HoldsFiles()) {
    try {
      ForgetBasesOnCartridge();
    } catch (const TapeError& e) {
      return Fail("The state folder cannot be written.", {e.what()});
    }
  }
  // Only a directory cartridge with a capacity goes on on others; reading
  // its contents here moves no tape.
  if ((drive_.kind == DriveSpec::Directory && label_ && label_->capacity) || SpansTapes())
    nextPlace_ = FirstFreePlace();
  TarOutcome tar = WriteArchive(medium_->PrepareWrite(fromStart_));
  if (auto end = BringSnapshotBack(tar)) return *end;
  if (auto end = Judge(tar)) return *end;
  if (auto end = FinishCompressed()) return *end;
  if (auto end = Commit(MakeIndex())) return *end;
  return Report();
}

void BackupRun::ParseOperands() {
  if (rq_.operands.size() != 2) throw BadInput("backup takes a drive letter and a set number");
  t_ = DriveTarget(rq_.operands[0], true);
  auto n = ParseSetNumber(rq_.operands[1]);
  if (!n) throw BadInput("not a set number: " + rq_.operands[1] + " (1 to 8)");
  set_ = *n;
}

// Reads the command line, locks the drive and checks the cartridge;
// nothing when the back-up may go on, else its exit status.
std::optional<int> BackupRun::Start() {
  kind_ = std::string(rq_.append ? "Appended " : "") + (rq_.modified ? "modified files" : "full");
  kind_[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(kind_[0])));
  s_.Row(kRowTitle, " zob-tape   " + kind_ + " back-up");
  s_.Flush();
  std::string reason = "Bad command line: ";
  try {
    ParseOperands();
    s_.Row(kRowTitle,
           " zob-tape   " + kind_ + " back-up of drive " + t_.letter + ":  " + Shorten(t_.dir, 40));
    reason = "The tape drive cannot be used: ";
    drive_ = ResolveDrive();
    // Read now, so that a word it does not know stops the back-up before
    // anything is written.
    reason = "Bad environment: ";
    newLabel_ = CompressionOfNewLabel(drive_);
  } catch (const BadInput& bad) {
    Terminated(s_, "Backup", reason + bad.what(), {});
    std::cerr << "zob-tape: " << bad.what() << "\n";
    return kExitBadInput;
  }
  try {
    lock_ = std::make_unique<DriveLock>(drive_);
  } catch (const TapeError& e) {
    return RefusedForABusyDrive(s_, "Backup", e.what(), "run the back-up again");
  }
  if (auto end = Connect()) return *end;
  return LoadCartridge();
}

// A drive on another machine: the connection, and a look at the folder
// and its tar, before anything is written.
std::optional<int> BackupRun::Connect() {
  if (!t_.remote) return std::nullopt;
  try {
    link_ = std::make_unique<RemoteLink>(*t_.remote, true);
  } catch (const TapeError& e) {
    return Fail(std::string("Drive ") + t_.letter + ": on " + t_.remote->host + " cannot be backed up.",
                {e.what()}, e.what());
  }
  return std::nullopt;
}

}  // namespace zobtape
