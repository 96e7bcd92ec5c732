// A back-up kept: the archive committed onto the cartridge in its safe
// order, the later cartridges' parts recorded; or everything written
// dropped.
#include "tape/cmd/backup_run.h"

#include <unistd.h>

#include "tape/format/catalogue.h"
#include "tape/format/error.h"

namespace zobtape {

void BackupRun::GiveUp() {
  sink_.reset();
  toTape_.reset();
  index_.reset();
  DropContinuations();
  medium_->AbandonWrite();
  ::unlink(work_.c_str());
}

// What was written dropped, and the run's end: the screen counts no byte
// of it.
int BackupRun::Dropped(const std::string& reason, const std::vector<std::string>& notes,
                       const std::string& forZob) {
  GiveUp();
  s_.Figure(kRowBytes, "Bytes written", kNoneKept);
  return Fail(reason, notes, forZob);
}

// The last frames and the frame table of a compressed archive; nothing when
// they are written, else the run's end.
std::optional<int> BackupRun::FinishCompressed() {
  if (!sink_) return std::nullopt;
  try {
    SinkResult r = sink_->Finish();
    archive_.digest = r.digest;
    archive_.compression = Compressed() ? Compression::Zstd : Compression::None;
    archive_.tarBytes = Compressed() ? r.tarBytes : 0;
    written_ = r.bytes;
    parts_ = r.parts;
    if (parts_.size() > 1) archive_.tarBytes = Compressed() ? parts_.front().tarBytes : 0;
  } catch (const TapeError& e) {
    return Dropped("The archive cannot be kept on the cartridge.",
                   {e.what(), "What the cartridge held before is unchanged."});
  }
  Draw(true);
  return std::nullopt;
}

// What every record of this back-up says of it: the drive, the set, when.
Index BackupRun::IndexHead() const {
  Index index;
  index.drive = t_.letter;
  index.dir = t_.dir;
  index.modified = rq_.modified;
  index.set = set_;
  index.date = NowText();
  index.base = base_;
  return index;
}

// Part i of the back-up, where it is: its number and its cartridge.
ArchivePart BackupRun::PartOn(size_t i) const {
  const Label& label = i == 0 ? *label_ : next_[i - 1].label;
  ArchivePart p;
  p.number = static_cast<int>(i) + 1;
  p.place = label.place;
  p.cartridge = CartridgeNameOf(i);
  p.cartridgeId = label.id;
  return p;
}

Index BackupRun::MakeIndex() {
  Index index = IndexHead();
  index.bytes = written_;
  index.files = w_.files;
  if (parts_.size() > 1) {
    index.backup = backupId_;
    for (size_t i = 0; i < parts_.size(); ++i) {
      ArchivePart p = PartOn(i);
      p.tarStart = parts_[i].tarStart;
      p.tarBytes = parts_[i].tarBytes;
      p.bytes = parts_[i].bytes;
      if (parts_[i].digest) p.digest = parts_[i].digest->whole;
      index.parts.push_back(std::move(p));
    }
  } else if (SpansTapes() && parts_.size() == 1 && parts_.front().digest) {
    index.digest = parts_.front().digest->whole;
  }
  return index;
}

// The archive onto the cartridge, then the snapshot modified back-ups
// build on; nothing when it is kept, else the run's end.
std::optional<int> BackupRun::Commit(const Index& index) {
  int number = 0;
  try {
    if (digest_) archive_.digest = digest_->Finish();
    if (medium_->HoldsFiles())
      for (const auto& c : next_) SyncToDisk(c.path);
    number = medium_->CommitWrite(index, *index_, archive_, [this] { ForgetReplacedBases(); });
  } catch (const TapeError& e) {
    return Dropped("The archive cannot be kept on the cartridge.",
                   {e.what(), "What the cartridge held before is unchanged."});
  }
  NoteArchiveWritten(drive_, label_->id);
  CommitContinuations(index);
  if (rq_.modified) {
    ::unlink(work_.c_str());
    return std::nullopt;
  }
  try {
    KeepSnapshot(BaseRecord{set_, medium_->CartridgeName(), label_->id, number, index.date});
  } catch (const TapeError& e) {
    s_.Row(kRowNotes - 1,
           "  " + Shorten(std::string("No modified back-up can build on this one: ") + e.what(), 78));
  }
  return std::nullopt;
}

// The later cartridges record their parts once the first one holds the
// back-up; their parts are read by name, so a failure here loses nothing.
void BackupRun::CommitContinuations(const Index& index) {
  if (next_.empty()) return;
  for (size_t i = 0; i < next_.size(); ++i) {
    const ArchivePart& p = index.parts[i + 1];
    CatalogueEntry e;
    e.number = 1;
    e.part = p.number;
    e.backup = backupId_;
    e.file = ContinuationFile(backupId_, p.number);
    e.drive = index.drive;
    e.modified = index.modified;
    e.set = index.set;
    e.date = index.date;
    e.digest = parts_[i + 1].digest;
    e.compression = archive_.compression;
    if (Compressed()) e.tarBytes = p.tarBytes;
    e.tarStart = p.tarStart;
    Label label = next_[i].label;
    label.continues = backupId_;
    try {
      next_[i].medium->CommitContinuation(e, label);
    } catch (const TapeError& err) {
      s_.Row(kRowNotes - 1, "  " + Shorten(err.what(), 78));
    }
  }
  // The set's first cartridge goes back into the drive, where the next
  // back-up of the run goes on.
  if (drive_.kind == DriveSpec::Directory) InsertCartridge(drive_.path, medium_->CartridgeName());
}

}  // namespace zobtape
