// The cartridge a back-up starts on: loaded (by the changer when wanted),
// its label checked against the set, labelled when blank.
#include "tape/cmd/backup_run.h"

#include "tape/format/error.h"
#include "tape/medium/set_cartridges.h"
#include "tape/medium/tape_library.h"

namespace zobtape {

// Nothing when the cartridge in the drive (or the one the changer loads)
// may be written; else the exit status of the refusal.
std::optional<int> BackupRun::LoadCartridge() {
  medium_ = OpenMedium(drive_);
  if (auto why = medium_->WhyNotReady(Access::Write)) {
    if (IsAbsentDevice(drive_))
      return Fail("No tape drive.", {*why}, "there is no tape device " + drive_.path);
    return Fail("No cartridge to write on.",
                {*why, "Insert a cartridge that can be written, then run the back-up again."});
  }
  label_ = medium_->ReadLabel();
  if (label_ && (label_->set != set_ || label_->place != 1) && ChangerWanted())
    if (auto end = LoadSetsFirst()) return end;
  return CheckLabel();
}

// The changer puts the set's first cartridge in place of the one in the
// drive; nothing when the drive then holds a cartridge to look at, else
// the run's end.
std::optional<int> BackupRun::LoadSetsFirst() {
  std::string loaded;
  if (drive_.kind == DriveSpec::Directory) {
    loaded = CartridgeOfSet(drive_.path, set_);
    if (!loaded.empty()) InsertCartridge(drive_.path, loaded);
  } else {
    loaded = LoadSetFromLibrary(drive_, set_).value_or("");
  }
  if (!loaded.empty())
    changedTo_ = loaded;
  else if (drive_.kind != DriveSpec::Device)
    return std::nullopt;
  // The cartridge loaded, or the one a library that holds none of the set
  // gave back.
  medium_ = OpenMedium(drive_);
  if (auto why = medium_->WhyNotReady(Access::Write)) return Fail("No cartridge to write on.", {*why});
  label_ = medium_->ReadLabel();
  return std::nullopt;
}

// The label against the back-up's set; a blank cartridge is labelled now.
// Nothing when the cartridge may be written, else the run's end.
std::optional<int> BackupRun::CheckLabel() {
  blank_ = !label_;
  if (auto refused = RefusedLabel()) return refused;
  if (blank_) {
    label_ = Label{set_, RandomId(), NowText(), newLabel_};
    medium_->WriteLabel(*label_);
  }
  return std::nullopt;
}

// Each cartridge a back-up may not be written on, refused with what to do.
std::optional<int> BackupRun::RefusedLabel() {
  if (!label_ && medium_->LabelDamaged())
    return Fail("Refused: the cartridge's label is damaged.",
                {"Cartridge " + medium_->CartridgeName() + " holds back-ups, but its label cannot be read.",
                 "It is not blank: nothing is written on it. Verify or restore it as it is,",
                 "or relabel it on purpose with", "    zob-tape label " + std::to_string(set_)},
                "the label of the cartridge is damaged");
  if (label_ && label_->set != set_) {
    return Fail("Refused: wrong cartridge.",
                {"Cartridge " + medium_->CartridgeName() + " is labelled for " + SetName(label_->set) +
                     ", but this back-up is for " + SetName(set_) + ".",
                 "Insert the cartridge of " + SetName(set_) + ", or relabel this one on purpose with",
                 "    zob-tape label " + std::to_string(set_)},
                "wrong cartridge (set " + std::to_string(label_->set) + " in the drive, set " +
                    std::to_string(set_) + " wanted)");
  }
  if (label_ && label_->place != 1)
    return Fail("Refused: not the first cartridge of the set.",
                {"Cartridge " + medium_->CartridgeName() + " is cartridge " + std::to_string(label_->place) +
                     " of " + SetName(set_) + ": it holds the later part of a back-up that began on another.",
                 "A back-up starts on the set's first cartridge: insert it, or let the changer load it",
                 "(ZOB_TAPE_CHANGER=1)."},
                "not the first cartridge of the set");
  if (blank_ && rq_.append && drive_.kind == DriveSpec::Device) {
    // On tape the label is the first file: writing it would drop what the
    // cartridge holds, which an appended back-up must keep.
    return Fail("Refused: the cartridge has no label that can be read.",
                {"An appended back-up keeps what the cartridge holds, so it is not labelled now.",
                 "Back up without /A to start it afresh, or label it on purpose with",
                 "    zob-tape label " + std::to_string(set_)});
  }
  return std::nullopt;
}

}  // namespace zobtape
