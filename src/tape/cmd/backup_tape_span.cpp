// A back-up that goes on on the next cartridge of its set where a tape's
// medium ends, and the set's first cartridge back for its index.
#include "tape/cmd/backup_run.h"

#include <fcntl.h>

#include "base/unique_fd.h"
#include "tape/format/error.h"
#include "tape/io/process.h"
#include "tape/medium/tape_library.h"

namespace zobtape {
namespace {

// The cartridge out of the drive, for the person at the terminal to take
// (best effort: a drive that cannot eject is changed by hand).
void EjectTape(const DriveSpec& drive) {
  try {
    (void)RunToEnd(Mt(drive.path, "offline"));
  } catch (const std::exception&) {
  }
}

// "tape-2", and the library's slot it came from: "tape-2-slot-3".
std::string TapeName(int place, const std::optional<std::string>& slot) {
  std::string name = "tape-" + std::to_string(place);
  if (slot) {
    std::string s = *slot;
    for (char& c : s)
      if (c == ' ') c = '-';
    name += "-" + s;
  }
  return name;
}

}  // namespace

// The record that ends the part just written on a tape: on the first
// cartridge an index that says the back-up is not finished (the commit
// writes the whole one over it), on a later one the parts up to its own.
Index BackupRun::TapePartRecord(bool first) {
  Index r = IndexHead();
  r.backup = backupId_;
  if (first) {
    r.complete = false;
    return r;
  }
  const std::vector<uint64_t> sizes = tapeParts_->Parts();
  uint64_t at = 0;
  for (size_t i = 0; i < sizes.size() && i <= next_.size(); ++i) {
    ArchivePart p = PartOn(i);
    p.tarStart = at;
    p.tarBytes = p.bytes = sizes[i];
    at += sizes[i];
    r.parts.push_back(std::move(p));
  }
  r.bytes = at;
  return r;
}

// A tape's medium ended: the part's record after it, then the next
// cartridge of the set loaded, labelled and positioned, and the back-up
// goes on on it; or it stops with the reason.
void BackupRun::GoOnNextTape(const CancelKeys& keys) {
  const int place = nextPlace_++;
  if (!ChangerWanted() && !SomeoneIsThere())
    return StopAtFullTape(TapeNeeded(place) +
                          ": set ZOB_TAPE_CHANGER=1 to have the library's changer load it");
  Label label;
  std::string why, name, path;
  std::unique_ptr<Medium> m;
  try {
    EndTapePart();
    m = LoadNextTape(keys, place, label, name, why);
    if (m) path = m->PrepareContinuation(backupId_, static_cast<int>(next_.size()) + 2);
  } catch (const TapeError& e) {
    why = e.what();
    m.reset();
  }
  if (m) CrashPoint("next-cartridge");
  zob::UniqueFd tape;
  if (m) {
    tape.Reset(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (!tape) why = zob::ErrnoMessage("cannot write on the tape " + path);
  }
  if (!tape) return StopAtFullTape(why);
  next_.push_back(Continuation{std::move(m), label, path, name});
  tapeParts_->ContinueOn(std::move(tape));
  ShowCartridgesUsed();
}

// The part just written ends on its tape, the record of the back-up so
// far after it.
void BackupRun::EndTapePart() {
  // A part the drive took nothing of (an appended back-up that began on a
  // full cartridge) is still a tape file, for the files to stay in pairs.
  if (tapeParts_->Parts().back() == 0)
    if (Result r = RunToEnd(Mt(drive_.path, "weof", 1)); r.status != 0)
      throw TapeError("cannot write on the tape: " + r.err.substr(0, r.err.find('\n')));
  if (next_.empty()) {
    firstTapeName_ = TapeName(label_->place, ChangerWanted() ? LoadedSlot() : std::nullopt);
    medium_->EndPart(TapePartRecord(true));
  } else {
    next_.back().medium->EndPart(TapePartRecord(false));
  }
}

// Why a back-up needs the next tape: "cartridge 1 of Set #2 is full and
// this back-up needs cartridge 2 of Set #2".
std::string BackupRun::TapeNeeded(int place) const {
  return PlaceInSet() + " is full and this back-up needs cartridge " + std::to_string(place) + " of " +
         SetName(set_);
}

// No next cartridge: the writer stops, and the back-up with it, the
// cartridge full.
void BackupRun::StopAtFullTape(const std::string& why) {
  tapeFull_ = true;
  tapeParts_->Stop(why);
}

// The cartridge for the next part of a back-up on tape: the set's own of
// that place or a blank one, loaded by the library's changer, or put in
// by the person at the terminal, asked in a box until it is there or the
// back-up is ended; nothing, with why, when there is none.
std::unique_ptr<Medium> BackupRun::LoadNextTape(const CancelKeys& keys, int place, Label& label,
                                                std::string& name, std::string& why) {
  if (ChangerWanted()) return LoadNextTapeByChanger(place, label, name, why);
  // Out of the drive, for the person to take.
  EjectTape(drive_);
  std::string refused;
  while (true) {
    std::vector<std::string> text = {"Cartridge " + std::to_string(place - 1) + " of " + SetName(set_) +
                                     " is full. Please insert cartridge " + std::to_string(place) + " of " +
                                     SetName(set_) + " (a blank one, or the set's own) in the drive " +
                                     drive_.path + ", then press Enter."};
    if (!refused.empty()) text.push_back("Refused: " + refused + ".");
    if (!AskInBox(s_, keys, "Insert Tape #" + std::to_string(place), text)) {
      why = TapeNeeded(place) + ": the back-up was ended at the change of cartridge";
      return nullptr;
    }
    if (auto m = LabelNextTape(place, label, refused)) {
      name = TapeName(place, std::nullopt);
      return m;
    }
  }
}

// The library's changer loads the set's cartridge of that place, else a
// blank one; nothing, with why, when it holds neither or the one it loaded
// may not be written.
std::unique_ptr<Medium> BackupRun::LoadNextTapeByChanger(int place, Label& label, std::string& name,
                                                         std::string& why) {
  auto own = [&](const std::optional<Label>& l, Medium&) {
    return l && l->set == set_ && l->first == label_->id && l->place == place;
  };
  auto blank = [](const std::optional<Label>& l, Medium& m) { return !l && !m.LabelDamaged(); };
  std::optional<std::string> slot = LoadFromLibrary(drive_, own, false);
  if (!slot) slot = LoadFromLibrary(drive_, blank, false);
  if (!slot) {
    why = TapeNeeded(place) + ", and the library holds neither it nor a blank cartridge";
    return nullptr;
  }
  name = TapeName(place, slot);
  std::string refused;
  auto m = LabelNextTape(place, label, refused);
  if (!m) why = TapeNeeded(place) + ": " + refused;
  return m;
}

// The tape in the drive, checked and labelled as cartridge place of the
// set, holding this back-up's next part; nothing, with why, when it may
// not be.
std::unique_ptr<Medium> BackupRun::LabelNextTape(int place, Label& label, std::string& why) {
  auto m = OpenMedium(drive_);
  if (auto notReady = m->WhyNotReady(Access::Write)) {
    why = *notReady;
    return nullptr;
  }
  if (auto l = m->ReadLabel()) {
    if (l->set != set_ || l->first != label_->id || l->place != place) {
      why = "wrong cartridge: the one in " + drive_.path + " is not cartridge " + std::to_string(place) +
            " of this " + SetName(set_) + ", nor blank";
      return nullptr;
    }
    label = *l;
  } else {
    if (m->LabelDamaged()) {
      why = "the cartridge in " + drive_.path + " holds back-ups, but its label cannot be read";
      return nullptr;
    }
    label = Label{set_, RandomId(), NowText(), Compression::None};
    label.place = place;
    label.first = label_->id;
  }
  // Its label says whose part it holds from now on; what it held is gone.
  label.continues = backupId_;
  m->WriteLabel(label);
  return m;
}

// Once tar has written everything: the last part's record after it, and
// the set's first cartridge back in the drive, where the back-up's index
// goes; "" when it is there, else why not.
std::string BackupRun::BackToFirstTape(const CancelKeys& keys) {
  try {
    next_.back().medium->EndPart(TapePartRecord(false));
  } catch (const TapeError& e) {
    return e.what();
  }
  const std::string wanted = "cartridge " + std::to_string(label_->place) + " of " + SetName(set_) +
                             " (labelled " + label_->created + ")";
  if (!ChangerWanted()) return AskForFirstTape(keys, wanted);
  auto isFirst = [this](const std::optional<Label>& l, Medium&) { return IsFirstTape(l); };
  if (LoadFromLibrary(drive_, isFirst, true, SlotInName(firstTapeName_))) return {};
  return "the library's changer cannot load " + wanted +
         " back, where the list of the back-up's members goes";
}

bool BackupRun::IsFirstTape(const std::optional<Label>& label) const {
  return label && label->id == label_->id;
}

// The set's first cartridge out of the drive for the person to put back,
// asked in a box until it is there; "" then, else why not.
std::string BackupRun::AskForFirstTape(const CancelKeys& keys, const std::string& wanted) {
  EjectTape(drive_);
  std::string refused;
  while (true) {
    std::vector<std::string> text = {"The back-up is written. Please insert " + wanted +
                                     " again in the drive " + drive_.path +
                                     ": the list of its members goes there. Then press Enter."};
    if (!refused.empty()) text.push_back("Refused: " + refused + ".");
    if (!AskInBox(s_, keys, "Insert Tape #" + std::to_string(label_->place), text))
      return "the back-up was ended before the list of its members was written on " + wanted;
    auto m = OpenMedium(drive_);
    if (auto notReady = m->WhyNotReady(Access::Write)) {
      refused = *notReady;
      continue;
    }
    if (IsFirstTape(m->ReadLabel())) return {};
    refused = "wrong cartridge: the one in " + drive_.path + " is not " + wanted;
  }
}

// Once tar has ended: the last part onto its tape, the parts recorded in
// their order, and the set's first cartridge back in the drive.
void BackupRun::FinishTapeParts(const TarOutcome& tar, const CancelKeys& keys) {
  if (!tar.cancelled)
    while (tapeParts_->AwaitNextPart()) GoOnNextTape(keys);
  tapeError_ = tapeParts_->Finish();
  const std::vector<uint64_t> sizes = tapeParts_->Parts();
  const std::vector<std::string> digests = tapeParts_->PartDigests();
  uint64_t at = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    // What each part holds, hashed as it went onto its tape, for a
    // verification to find the part that gives back other bytes.
    std::optional<ArchiveDigest> digest;
    if (i < digests.size()) {
      digest.emplace();
      digest->bytes = sizes[i];
      digest->whole = digests[i];
    }
    parts_.push_back(SinkPart{drive_.path, sizes[i], at, sizes[i], digest});
    at += sizes[i];
  }
  if (tapeError_.empty() && !next_.empty() && !tar.cancelled && tar.status <= 2)
    tapeError_ = BackToFirstTape(keys);
}

}  // namespace zobtape
