// A back-up that goes on on the next cartridge of its set where a drive
// directory's cartridge is full.
#include "tape/cmd/backup_run.h"

#include <algorithm>

#include "tape/format/figures.h"
#include "tape/format/error.h"
#include "tape/medium/set_cartridges.h"

namespace zobtape {

// The place in the set the first later cartridge takes: after every place
// the back-ups the first cartridge keeps go on to.
int BackupRun::FirstFreePlace() {
  int last = label_->place;
  if (ArchivesWrittenInRun(drive_, label_->id) > 0 || rq_.append)
    for (const Entry& e : medium_->ReadContents().entries)
      if (e.index)
        for (const ArchivePart& p : e.index->parts) last = std::max(last, p.place);
  return last + 1;
}

// The cartridge for the next part: loaded by the changer, or made ready
// by the person at the terminal, asked in a box until it is there or the
// back-up is ended; nothing, with why, when there is none.
std::unique_ptr<Medium> BackupRun::LoadNext(const CancelKeys& keys, int place, Label& label,
                                            std::string& why) {
  const std::string full = "cartridge " + medium_->CartridgeName() + " is full (" +
                           WithCommas(label_->capacity.value_or(0) / 1048576) +
                           " MB) and this back-up needs cartridge " + std::to_string(place) + " of " +
                           SetName(set_);
  if (ChangerWanted()) {
    auto m = TakeNext(place, label, why);
    if (!m) why = full + ", and " + why;
    return m;
  }
  if (!SomeoneIsThere()) {
    why = full + ": set ZOB_TAPE_CHANGER=1 to have the changer load it";
    return nullptr;
  }
  std::string refused;
  while (true) {
    std::vector<std::string> text = {"Cartridge " + medium_->CartridgeName() +
                                     " is full. Please insert cartridge " + std::to_string(place) + " of " +
                                     SetName(set_) + " (a blank one, or the set's own) in " + drive_.path +
                                     "/cartridges, then press Enter."};
    if (!refused.empty()) text.push_back("Refused: " + refused + ".");
    if (!AskInBox(s_, keys, "Insert Tape #" + std::to_string(place), text)) {
      why = full + ": the back-up was ended at the change of cartridge";
      return nullptr;
    }
    if (auto m = TakeNext(place, label, refused)) return m;
  }
}

// The set's cartridge of that place, else a blank one, put into the drive,
// checked and labelled when blank; nothing, with why, when there is none.
std::unique_ptr<Medium> BackupRun::TakeNext(int place, Label& label, std::string& why) {
  const std::string name = NextCartridgeOfSet(drive_.path, *label_, place);
  if (name.empty()) {
    why = drive_.path + "/cartridges holds neither it nor a blank cartridge";
    return nullptr;
  }
  InsertCartridge(drive_.path, name);
  auto m = OpenMedium(drive_);
  if (auto notReady = m->WhyNotReady(Access::Write)) {
    why = *notReady;
    return nullptr;
  }
  if (auto l = m->ReadLabel()) {
    if (l->set != set_ || l->first != label_->id || l->place != place) {
      why = "wrong cartridge: " + name + " is not cartridge " + std::to_string(place) + " of this " +
            SetName(set_);
      return nullptr;
    }
    label = *l;
  } else {
    if (m->LabelDamaged()) {
      why = "cartridge " + name + " holds back-ups, but its label cannot be read";
      return nullptr;
    }
    label = Label{set_, RandomId(), NowText(), label_->compression};
    label.capacity = label_->capacity;
    label.place = place;
    label.first = label_->id;
    m->WriteLabel(label);
  }
  return m;
}

// The writer waits at the end of a full cartridge: the next one is loaded
// and the back-up goes on on it, or the back-up stops with the reason.
void BackupRun::GoOnNextCartridge(const CancelKeys& keys) {
  const int place = nextPlace_++;
  Label label;
  std::string why;
  std::unique_ptr<Medium> m;
  std::string path;
  try {
    m = LoadNext(keys, place, label, why);
    if (m) path = m->PrepareContinuation(backupId_, static_cast<int>(next_.size()) + 2);
  } catch (const TapeError& e) {
    why = e.what();
    m.reset();
  }
  if (!m) {
    sink_->Stop(why);
    return;
  }
  CrashPoint("next-cartridge");
  next_.push_back(Continuation{std::move(m), label, path, {}});
  sink_->ContinueOn(path, label.capacity);
  ShowCartridgesUsed();
}

// The cartridge row names them all, cut at its end when too long: zob
// reads the names from the start.
void BackupRun::ShowCartridgesUsed() {
  s_.Row(
      kRowCartridge,
      (" " + std::string(tapescreen::kCartridges) + CartridgesUsed() + "  " + SetName(set_)).substr(0, 80));
}

std::string BackupRun::CartridgesUsed() const {
  std::string names = CartridgeNameOf(0);
  for (size_t i = 0; i < next_.size(); ++i) names += ", " + CartridgeNameOf(i + 1);
  return names;
}

// Part 0 is the first cartridge's.
std::string BackupRun::CartridgeNameOf(size_t part) const {
  if (part == 0) return firstTapeName_.empty() ? medium_->CartridgeName() : firstTapeName_;
  const Continuation& c = next_[part - 1];
  return c.name.empty() ? c.medium->CartridgeName() : c.name;
}

void BackupRun::DropContinuations() {
  // A tape's part stays where it is, written over by the next back-up
  // that takes its cartridge.
  if (medium_->HoldsFiles())
    for (const auto& c : next_) ::unlink(c.path.c_str());
  // The set's first cartridge goes back into the drive.
  if (!next_.empty() && drive_.kind == DriveSpec::Directory) try {
      InsertCartridge(drive_.path, medium_->CartridgeName());
    } catch (const TapeError&) {
    }
  next_.clear();
}

}  // namespace zobtape
