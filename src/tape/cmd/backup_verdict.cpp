// What tar's end means for a back-up: kept, or the run ended with its
// reason (cancelled, a full cartridge, a failure, nothing to back up).
#include "tape/cmd/backup_run.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/unique_fd.h"
#include "tape/format/label.h"

namespace fs = std::filesystem;

namespace zobtape {

// tar's line with the cause tar leaves out: a write into the archive's
// file that stopped short for want of room (the room is measured before the
// unfinished archive is dropped, so it still holds what tar could write).
std::string BackupRun::WithCause(const std::string& tarLine) const {
  auto shortWrite = ParseShortWrite(tarLine);
  if (!shortWrite || !medium_->HoldsFiles() || shortWrite->file != archivePath_) return tarLine;
  struct statvfs fsInfo {};
  if (::statvfs(fs::path(archivePath_).parent_path().c_str(), &fsInfo) != 0) return tarLine;
  const uint64_t room =
      static_cast<uint64_t>(::geteuid() == 0 ? fsInfo.f_bfree : fsInfo.f_bavail) * fsInfo.f_frsize;
  if (room >= shortWrite->wanted) return tarLine;
  return zob::ErrnoMessage("cannot write " + archivePath_, ENOSPC);
}

// Whether tar stopped at the end of a tape device's medium: a write the
// drive refused for want of room (its early warning, or the end itself).
bool BackupRun::MetEndOfTape() const {
  if (drive_.kind != DriveSpec::Device) return false;
  const std::string noRoom = std::strerror(ENOSPC);
  for (const std::string& e : w_.errors)
    if (e.find(noRoom) != std::string::npos) return true;
  return false;
}

// Which cartridge is full, and what is left of what it held. On a tape
// device a back-up does not go on on another cartridge: the archive tar
// cut short stays on the tape marked unfinished, and the next back-up
// writes over it.
std::string BackupRun::PlaceInSet() const {
  const int place = !next_.empty() ? next_.back().label.place : label_ ? label_->place : 1;
  return "cartridge " + std::to_string(place) + " of " + SetName(set_);
}

std::string BackupRun::EndOfTapeNote() const {
  std::string name = PlaceInSet();
  std::string which = changedTo_.empty() || !next_.empty() ? "" : changedTo_ + " of the library";
  const Label* full = !next_.empty() ? &next_.back().label : label_ ? &*label_ : nullptr;
  if (full && !full->created.empty()) which += (which.empty() ? "" : ", ") + ("labelled " + full->created);
  if (!which.empty()) name += " (" + which + ")";
  name[0] = 'C';
  std::string text =
      name +
      " is full: the tape came to its end in the middle of this back-up, and the next cartridge of the "
      "set could not be loaded.";
  text += " Nothing of this drive was kept";
  if (blank_)
    text += ".";
  else if (fromStart_)
    text += "; the cartridge was written from its start, over the back-ups it held.";
  else
    text += "; the back-ups the cartridge held before are kept.";
  return text +
         " Put the set's next cartridge or a blank one in the library and run the back-up with the changer "
         "(ZOB_TAPE_CHANGER=1), or run it at the terminal to be asked for it.";
}

// Nothing when what tar wrote is to be kept; else the run's end.
std::optional<int> BackupRun::Judge(const TarOutcome& tar) {
  Draw(true);
  if (tar.cancelled) {
    GiveUp();
    return Terminated(s_, "Backup", "Cancelled by the user.", {"Nothing of this drive was kept."},
                      Ending::Cancelled);
  }
  if (tapeFull_)
    return Dropped("The cartridge is full.", {EndOfTapeNote(), tapeError_}, PlaceInSet() + " is full");
  // tar stopped on the broken pipe: the cause is on zob-tape's side.
  if (sink_ && !sink_->Error().empty()) return Dropped("The back-up failed.", {sink_->Error(), kNothingKept});
  if (!tapeError_.empty()) return Dropped("The back-up failed.", {tapeError_, kNothingKept});
  // tar ends with 2 for files it could not read; anything else it
  // complained about means the archive cannot be trusted.
  if (tar.status > 2 || (tar.status == 2 && !w_.errors.empty())) return TarFailed(tar);
  if (!WorthKeeping()) return NothingToBackUp();
  return std::nullopt;
}

// tar's complaints, each with the cause tar leaves out (looked at before
// the unfinished archive is dropped); a tape device's end of medium says
// the cartridge is full.
int BackupRun::TarFailed(const TarOutcome& tar) {
  std::vector<std::string> notes = {"tar failed (exit status " + std::to_string(tar.status) + "):"};
  for (const std::string& e : w_.errors) notes.push_back(WithCause(e));
  GiveUp();
  s_.Figure(kRowBytes, "Bytes written", kNoneKept);
  if (MetEndOfTape()) {
    notes.insert(notes.begin(), EndOfTapeNote());
    return Fail("The cartridge is full.", notes, PlaceInSet() + " is full");
  }
  notes.push_back(kNothingKept);
  return Fail("The back-up failed.", notes);
}

int BackupRun::NothingToBackUp() {
  GiveUp();
  s_.Figure(kRowBytes, "Bytes written", "0 ");
  return Terminated(s_, "Backup", "",
                    {std::string("Nothing to back up on drive ") + t_.letter + ":" +
                     (rq_.modified ? " no file changed since the last full back-up." : " no files.")},
                    Ending::NothingToDo);
}

}  // namespace zobtape
