// zob-tape backup: one drive onto the cartridge, as one tar archive with
// its index, its digests and its entry in the catalogue.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>

#include "tape/io/archive_reader.h"
#include "tape/io/archive_sink.h"
#include "tape/format/catalogue.h"
#include "tape/io/checked_folder.h"
#include "tape/cmd/commands.h"
#include "tape/cmd/drive_target.h"
#include "tape/format/error.h"
#include "tape/io/estimate.h"
#include "tape/io/index_file.h"
#include "tape/medium/lock.h"
#include "tape/medium/medium.h"
#include "tape/cmd/report.h"
#include "tape/format/snapshot.h"
#include "tape/format/tar_output.h"
#include "tape/medium/tape_library.h"
#include "tape/cmd/tar_run.h"
#include "tape/format/base_record.h"
#include "tape/format/fields.h"
#include "tape/format/figures.h"
#include "tape/format/index.h"
#include "tape/format/label.h"
#include "tape/format/listing.h"
#include "tape/format/tar_names.h"
#include "tape/io/tar_args.h"
#include "tape/io/zstd_frames.h"
#include "tape/io/remote_link.h"
#include "tape/io/member_reader.h"
#include "tape/io/tape_pipe.h"
#include "tape/io/tape_parts.h"

namespace fs = std::filesystem;

namespace zobtape {
namespace {

using Clock = std::chrono::steady_clock;

// Row 5 after a failure: what tar wrote is not on the cartridge. zob reads
// no digits in it, so it counts no bytes.
constexpr const char* kNoneKept = "none kept ";

// The first cartridge of a drive directory labelled for set.
std::string CartridgeOfSet(const std::string& driveDir, int set) {
  for (const auto& name : CartridgeNames(driveDir)) {
    auto text = ReadFile(driveDir + "/cartridges/" + name + "/label");
    auto label = text ? ParseLabel(*text) : std::nullopt;
    if (label && label->set == set && label->place == 1) return name;
  }
  return {};
}

// Whether a cartridge folder holds nothing at all: a blank cartridge that
// a back-up may label as the next of its set.
bool BlankCartridge(const std::string& driveDir, const std::string& name) {
  std::error_code ec;
  fs::directory_iterator it(driveDir + "/cartridges/" + name, ec);
  return !ec && it == fs::directory_iterator();
}

// The cartridge a back-up that reached the end of the one before takes
// next: the set's cartridge of that place, else a blank one.
std::string NextCartridgeOfSet(const std::string& driveDir, const Label& first, int place) {
  std::string blank;
  for (const auto& name : CartridgeNames(driveDir)) {
    auto text = ReadFile(driveDir + "/cartridges/" + name + "/label");
    auto label = text ? ParseLabel(*text) : std::nullopt;
    if (label && label->set == first.set && label->first == first.id && label->place == place) return name;
    if (!text && blank.empty() && BlankCartridge(driveDir, name)) blank = name;
  }
  return blank;
}

// Digests cost a read of every archive byte; the benchmark measures that
// cost by turning them off.
bool DigestsWanted() {
  const char* off = std::getenv("ZOB_TAPE_NO_DIGEST");
  return !(off && std::string(off) == "1");
}

// The drive directory and the state folder are not backed up when they lie
// inside the drive.
void ExcludeOwnFolders(const DriveSpec& drive, const std::string& dir, CreateArgs& ca,
                       std::vector<std::string>& skipDirs) {
  for (const std::string& p : {drive.path, drive.stateDir}) {
    if (drive.kind == DriveSpec::Device && p == drive.path) continue;
    if (auto rel = RelativeInside(dir, p)) {
      ca.excludes.push_back(*rel);
      skipDirs.push_back(Canonical(p));
    }
  }
}

// The drive's folder may be a user's: a list there is added to only when it
// is zob-tape's own (no link, no FIFO, not another user's file, not beyond
// what a list can be), else a new one takes its place; it is written 0600
// without following a link.
constexpr size_t kMaxSkipList = 16u << 20;

void AddToSkipList(const std::string& dir, const std::vector<std::string>& skipped) {
  constexpr const char* kName = "SkipList.txt";
  CheckedFolder folder = CheckedFolder::OpenAsItIs(dir);
  std::string text = folder.ReadOwnFile(kName, kMaxSkipList).value_or("");
  if (!text.empty() && text.back() != '\n') text += '\n';
  for (const auto& p : skipped) text += QuoteTarName(p) + "\n";
  folder.Replace(kName, text);
}

class BackupRun {
 public:
  BackupRun(Screen& s, const BackupRequest& rq) : s_(s), rq_(rq) {}
  int Run();

 private:
  void ParseOperands();
  std::optional<int> LoadCartridge();
  std::optional<int> CheckLabel();
  void Draw(bool final);
  std::optional<int> Start();
  TarOutcome WriteArchive(const std::string& archive);
  void GiveUp();
  std::optional<int> Judge(const TarOutcome& tar);
  std::string WithCause(const std::string& tarLine) const;
  std::optional<int> FinishCompressed();
  bool Compressed() const;
  uint64_t TarBytesSoFar() const;
  Index MakeIndex();
  std::optional<int> Commit(const Index& index);
  int Report();
  std::optional<int> PrepareSnapshot();
  std::optional<int> Connect();
  std::vector<std::string> FarTarCreate(CreateArgs ca, ChildIo& io, const std::string& archive);
  std::optional<int> BringSnapshotBack(const TarOutcome& tar);
  std::string Place() const { return t_.remote ? t_.dir : Canonical(t_.dir); }
  bool WorthKeeping() const;
  void KeepSnapshot(const BaseRecord& base);
  int FirstFreePlace();
  void GoOnNextCartridge(const CancelKeys& keys);
  void GoOnNextTape(const CancelKeys& keys);
  std::unique_ptr<Medium> LoadNextTape(const CancelKeys& keys, int place, Label& label, std::string& name,
                                       std::string& why);
  std::unique_ptr<Medium> LabelNextTape(int place, Label& label, std::string& why);
  Index TapePartRecord(bool first);
  std::string BackToFirstTape(const CancelKeys& keys);
  std::string CartridgeNameOf(size_t part) const;
  bool SpansTapes() const { return drive_.kind == DriveSpec::Device && !drive_.remote; }
  std::unique_ptr<Medium> LoadNext(const CancelKeys& keys, int place, Label& label, std::string& why);
  std::unique_ptr<Medium> TakeNext(int place, Label& label, std::string& why);
  void CommitContinuations(const Index& index);
  void DropContinuations();
  std::string CartridgesUsed() const;
  bool MetEndOfTape() const;
  std::string EndOfTapeNote() const;
  std::string PlaceInSet() const;
  void ForgetReplacedBases();
  void ForgetBasesOnCartridge();
  int Fail(const std::string& reason, const std::vector<std::string>& notes, const std::string& forZob = {}) {
    return Terminated(s_, "Backup", reason, notes, Ending::Failed, forZob);
  }

  Screen& s_;
  const BackupRequest& rq_;
  std::string kind_;
  Target t_;
  int set_ = 0;
  DriveSpec drive_;
  std::unique_ptr<Medium> medium_;
  std::optional<Label> label_;
  bool blank_ = false;
  std::string changedTo_;
  Written w_;
  std::unique_ptr<Estimate> estimate_;
  Clock::time_point start_;
  uint64_t written_ = 0;
  std::string snapshot_, work_;
  std::string archivePath_;  // the file tar writes, when it writes into one
  long long newerThan_ = -1;
  std::optional<BaseRecord> base_;
  std::unique_ptr<DriveLock> lock_;
  std::unique_ptr<GrowingFileDigest> digest_;
  std::unique_ptr<CompressedSink> sink_;
  WrittenArchive archive_;
  std::unique_ptr<IndexWriter> index_;
  Compression newLabel_ = Compression::None;  // of a blank cartridge labelled now
  // A back-up that goes on on later cartridges of the set: its id, which
  // names their files, the place in the set the next one takes, and those
  // it went on on, in order.
  std::string backupId_ = RandomId();
  int nextPlace_ = 2;
  struct Continuation {
    std::unique_ptr<Medium> medium;
    Label label;
    std::string path;
    std::string name;  // a tape's, which the medium cannot tell: "tape-2-slot-3"
  };
  std::vector<Continuation> next_;
  std::vector<SinkPart> parts_;
  bool fromStart_ = false;  // the cartridge is written from the start: what it held goes
  // A drive on another machine: the connection, with a folder there that
  // holds tar's snapshot while it runs.
  std::unique_ptr<RemoteLink> link_;
  // Onto a tape device: what comes over ssh, written in tar's records.
  std::unique_ptr<TapePipe> toTape_;
  std::string tapeError_;
  // Onto a local tape device: tar's records, each part on a cartridge of
  // its own; tapeFull_ once a cartridge was full and no next one loaded.
  std::unique_ptr<TapePartWriter> tapeParts_;
  bool tapeFull_ = false;
  std::string firstTapeName_;
};

std::string BasePath(const std::string& snapshot) { return snapshot + ".base"; }

// The full back-up a record names, whatever its snapshot holds.
std::optional<BaseRecord> RecordedBase(std::string_view text) {
  size_t at = text.find("\nsnapshot ");
  if (at == std::string_view::npos) return std::nullopt;
  return ParseBase(text.substr(0, at + 1));
}

// The copy tar works on: a new file of the checked state folder, never one
// a link points to.
void CopySnapshot(const std::string& from, const std::string& to) {
  const zob::UniqueFd in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!in) throw TapeError(zob::ErrnoMessage("cannot read " + from));
  zob::UniqueFd out = CreateFileAt(to, O_WRONLY);
  std::string buf(1 << 20, '\0');
  while (true) {
    ssize_t n = ::read(in.Get(), buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw TapeError(zob::ErrnoMessage("cannot read " + from));
    if (n == 0) break;
    if (!zob::WriteAll(out.Get(), std::string_view(buf.data(), static_cast<size_t>(n))))
      throw TapeError(zob::ErrnoMessage("cannot write " + to));
  }
  if (!out.Close()) throw TapeError(zob::ErrnoMessage("cannot write " + to));
}

// The snapshot tar starts from: none for a full back-up; for a modified
// one a copy of the last full back-up's, which must be whole and be the one
// its record names.
std::optional<int> BackupRun::PrepareSnapshot() {
  try {
    MakeStateFolder(drive_);
  } catch (const TapeError& e) {
    return Fail("The state folder cannot be written.", {e.what()});
  }
  snapshot_ = SnapshotPath(drive_, t_.letter, Place());
  work_ = snapshot_ + ".new";
  ::unlink(work_.c_str());
  if (!rq_.modified) return std::nullopt;
  const std::string noRecord =
      std::string("no record of the last full back-up of drive ") + t_.letter + ": run a full back-up first.";
  // The snapshot is read a piece at a time (it names every directory and
  // file of the drive): its digest against the record proves it whole.
  const std::optional<std::string> digest = FileSha256Hex(snapshot_);
  auto baseText = ReadFile(BasePath(snapshot_));
  std::optional<BaseRecord> base;
  if (digest && baseText) {
    std::string_view text = *baseText;
    size_t at = text.find("\nsnapshot ");
    if (at != std::string_view::npos && text.substr(at + 10, 64) == *digest) base = RecordedBase(text);
  }
  if (!digest || !base)
    return Fail(
        "Refused: no record of the last full back-up.",
        {noRecord,
         digest ? "The snapshot of the drive's last full back-up is damaged or does not match its record: " +
                      snapshot_
                : "There is no snapshot of a full back-up of this drive in " + drive_.stateDir + ".",
         "A modified back-up holds what changed since a full one; back the drive up in full first."});
  base_ = base;
  try {
    CopySnapshot(snapshot_, work_);
  } catch (const TapeError& e) {
    return Fail("The state folder cannot be written.", {e.what()});
  }
  struct stat st {};
  if (::stat(snapshot_.c_str(), &st) == 0) newerThan_ = st.st_mtime;
  return std::nullopt;
}

// A back-up holds something when it wrote a file or, for a modified one,
// when a directory gained or lost names (a rename, a deletion).
bool BackupRun::WorthKeeping() const {
  if (w_.files > 0) return true;
  if (!rq_.modified) return false;
  // Only now, and only when no file was written, are the two trees read.
  auto before = ReadFile(snapshot_), after = ReadFile(work_);
  auto was = before ? ParseSnapshot(*before) : std::nullopt;
  auto is = after ? ParseSnapshot(*after) : std::nullopt;
  return was && is && *is != *was;
}

// The snapshot of a committed full back-up becomes the one modified
// back-ups build on, with a record of the back-up it belongs to (tied to
// it by its digest, so that a kill between the two shows as no record).
void BackupRun::KeepSnapshot(const BaseRecord& base) {
  SyncToDisk(work_);
  if (::rename(work_.c_str(), snapshot_.c_str()) != 0)
    throw TapeError(zob::ErrnoMessage("cannot keep the snapshot " + snapshot_));
  const std::optional<std::string> digest = FileSha256Hex(snapshot_);
  if (!digest) throw TapeError("cannot read the snapshot " + snapshot_);
  WriteFile(BasePath(snapshot_), FormatBase(base) + "snapshot " + *digest + "\n");
}

// A record of a full back-up goes before what takes the back-up away: a
// kill in between then leaves no record, never one of an archive the
// cartridge no longer holds that a modified back-up would build on.
void ForgetBase(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    throw TapeError(zob::ErrnoMessage("cannot remove the record of a replaced back-up " + path));
}

// The records of the full back-ups whose archives are on the cartridge
// being written from the start (of any drive).
void BackupRun::ForgetBasesOnCartridge() {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(drive_.stateDir, ec)) {
    const std::string name = e.path().filename().string();
    if (!name.starts_with("snapshot-") || !name.ends_with(".snar.base")) continue;
    auto text = ReadFile(e.path().string());
    auto base = text ? RecordedBase(*text) : std::nullopt;
    if (base && base->cartridgeId == label_->id) ForgetBase(e.path().string());
  }
  if (ec) throw TapeError("cannot read the state folder " + drive_.stateDir + ": " + ec.message());
}

// Just before the commit: the drive's own record, which a full back-up
// replaces, and those of the archives an overwrite drops from a drive
// directory (a tape drops them as soon as tar writes, see Run).
void BackupRun::ForgetReplacedBases() {
  if (!rq_.modified) ForgetBase(BasePath(snapshot_));
  if (fromStart_ && medium_->HoldsFiles()) ForgetBasesOnCartridge();
}

void BackupRun::ParseOperands() {
  if (rq_.operands.size() != 2) throw BadInput("backup takes a drive letter and a set number");
  t_ = DriveTarget(rq_.operands[0], true);
  auto n = ParseSetNumber(rq_.operands[1]);
  if (!n) throw BadInput("not a set number: " + rq_.operands[1] + " (1 to 8)");
  set_ = *n;
}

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
  if (label_ && (label_->set != set_ || label_->place != 1) && ChangerWanted()) {
    std::string loaded;
    if (drive_.kind == DriveSpec::Directory) {
      loaded = CartridgeOfSet(drive_.path, set_);
      if (!loaded.empty()) InsertCartridge(drive_.path, loaded);
    } else {
      loaded = LoadSetFromLibrary(drive_, set_).value_or("");
    }
    if (!loaded.empty()) {
      changedTo_ = loaded;
      medium_ = OpenMedium(drive_);
      if (auto why = medium_->WhyNotReady(Access::Write)) return Fail("No cartridge to write on.", {*why});
      label_ = medium_->ReadLabel();
    } else if (drive_.kind == DriveSpec::Device) {
      medium_ = OpenMedium(drive_);  // the library gave back the cartridge it held
      if (auto why = medium_->WhyNotReady(Access::Write)) return Fail("No cartridge to write on.", {*why});
      label_ = medium_->ReadLabel();
    }
  }
  return CheckLabel();
}

std::optional<int> BackupRun::CheckLabel() {
  if (!label_ && medium_->LabelDamaged())
    return Fail("Refused: the cartridge's label is damaged.",
                {"Cartridge " + medium_->CartridgeName() + " holds back-ups, but its label cannot be read.",
                 "It is not blank: nothing is written on it. Verify or restore it as it is,",
                 "or relabel it on purpose with", "    zob-tape label " + std::to_string(set_)},
                "the label of the cartridge is damaged");
  blank_ = !label_;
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
  if (blank_) {
    label_ = Label{set_, RandomId(), NowText(), newLabel_};
    medium_->WriteLabel(*label_);
  }
  return std::nullopt;
}

// Archives of cartridges labelled so, on drive directories only: a tape
// drive compresses by itself.
bool BackupRun::Compressed() const {
  return drive_.kind == DriveSpec::Directory && label_ && label_->compression == Compression::Zstd;
}

// Of the tar stream, which the estimate and the time left count in.
uint64_t BackupRun::TarBytesSoFar() const { return sink_ ? sink_->TarBytes() : written_; }

void BackupRun::Draw(bool final) {
  if (sink_) {
    written_ = sink_->WrittenBytes();
  } else if (toTape_) {
    written_ = toTape_->Bytes();
  } else if (tapeParts_) {
    written_ = tapeParts_->Bytes();
  } else {
    long long w = medium_->WrittenSoFar();
    written_ = w >= 0 ? static_cast<uint64_t>(w) : w_.listedBytes;
  }
  const uint64_t done = TarBytesSoFar();
  double secs = std::chrono::duration<double>(Clock::now() - start_).count();
  double rate = secs > 0.2 ? static_cast<double>(done) / secs : 0;
  s_.Figure(kRowBytes, "Bytes written", WithCommas(written_) + " ");
  s_.Figure(kRowFiles, "Files", WithCommas(w_.files));
  s_.Figure(kRowRate, "Rate", rate > 0 ? Rate(rate) : std::string("-"));
  std::string left = "estimating...";
  if (final) {
    left = "done in " + Duration(secs);
  } else if (estimate_ && estimate_->Done() && rate > 0) {
    uint64_t total = estimate_->Bytes();
    left = total > done ? Duration(static_cast<double>(total - done) / rate) : std::string("almost done");
    left += "  (" + WithCommas(total / 1048576) + " MB in all)";
  }
  s_.Figure(kRowLeft, final ? "Time taken" : "Time left", left);
  if (sink_ && done > 0)
    s_.Figure(kRowCompression, "Compression (zstd)",
              WithCommas(done / 1048576) + " MB of tar to " + WithCommas(written_ / 1048576) + " MB (" +
                  CompressionRatio(written_, done) + ")");
  s_.Row(kRowNow, final ? std::string() : "  " + Shorten(UnquoteTarName(w_.lastName), 76));
  s_.Row(kRowSkipped, w_.skipped.empty()
                          ? std::string()
                          : "  Files that could not be read: " + WithCommas(w_.skipped.size()));
  s_.Flush();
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

// tar run on the far side, its archive brought over ssh's standard output
// to where tar would write it here (descriptor 3), its snapshot copied
// there first.
std::vector<std::string> BackupRun::FarTarCreate(CreateArgs ca, ChildIo& io, const std::string& archive) {
  ca.archive = "-";
  ca.dir = t_.remote->path;
  ca.snapshot = link_->WorkFolder() + "/snapshot";
  ca.excludes.clear();
  if (rq_.modified) link_->Put(work_, ca.snapshot);
  if (sink_) {
    io.fd3 = sink_->TakeTarEnd();
  } else if (tapeParts_) {
    io.fd3 = tapeParts_->TakePipeEnd();
  } else if (drive_.kind == DriveSpec::Device) {
    // The tape is where tar here would start writing; ssh's output comes
    // in pieces of any size, written as tar's records.
    zob::UniqueFd tape(::open(archive.c_str(), O_WRONLY | O_CLOEXEC));
    if (!tape) throw TapeError(zob::ErrnoMessage("cannot write on the tape " + archive));
    toTape_ = TapePipe::ToTape(std::move(tape), TapeRecordBytes());
    io.fd3 = toTape_->TakePipeEnd();
  } else {
    io.fd3 = ::open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (io.fd3 < 0) throw TapeError(zob::ErrnoMessage("cannot write " + archive));
  }
  return WithOutputOnFd3(link_->Command(TarCreate(ca)));
}

// The snapshot tar left on the far side, copied back beside the one it
// replaces; nothing when it is here, else the run's end.
std::optional<int> BackupRun::BringSnapshotBack(const TarOutcome& tar) {
  if (!link_ || tar.cancelled || tar.status > 2) return std::nullopt;
  try {
    ::unlink(work_.c_str());
    link_->TakeSnapshot(work_);
  } catch (const TapeError& e) {
    GiveUp();
    s_.Figure(kRowBytes, "Bytes written", kNoneKept);
    return Fail("The back-up failed.",
                {e.what(), "Nothing of this drive was kept; what the cartridge held before is unchanged."},
                e.what());
  }
  return std::nullopt;
}

// tar writes the archive where the medium says, its progress on the screen.
TarOutcome BackupRun::WriteArchive(const std::string& archive) {
  CreateArgs ca;
  ca.archive = archive;
  archivePath_ = archive;
  ca.dir = t_.dir;
  ca.snapshot = work_;
  std::vector<std::string> skipDirs;
  if (!link_) ExcludeOwnFolders(drive_, t_.dir, ca, skipDirs);

  s_.Row(kRowStatus, "  Backing up drive " + std::string(1, t_.letter) + ":  (Esc cancels)");
  s_.Figure(kRowBytes, "Bytes written", "0 ");
  s_.Flush();

  index_ = std::make_unique<IndexWriter>(medium_->IndexPathForWrite(), medium_->LayoutOfLists());
  const std::optional<uint64_t> limit = medium_->WriteLimit();
  if (Compressed() || limit) {
    // tar writes into a pipe; zob-tape compresses, writes and hashes, and
    // goes on on the next cartridge where this one's capacity ends.
    SinkOptions options;
    options.compress = Compressed();
    options.firstLimit = limit;
    sink_ = std::make_unique<CompressedSink>(archive, DigestsWanted(), kCompressionLevel,
                                             CompressedSink::DefaultWorkers(), options);
    ca.archive = "/dev/fd/3";
  } else if (medium_->HoldsFiles() && DigestsWanted()) {
    digest_ = std::make_unique<GrowingFileDigest>(archive);
  } else if (SpansTapes()) {
    // tar writes into a pipe; zob-tape writes its records onto the tape
    // and goes on on the next cartridge where this one's medium ends.
    zob::UniqueFd tape(::open(archive.c_str(), O_WRONLY | O_CLOEXEC));
    if (!tape) throw TapeError(zob::ErrnoMessage("cannot write on the tape " + archive));
    tapeParts_ = std::make_unique<TapePartWriter>(std::move(tape), TapeRecordBytes());
    ca.archive = "/dev/fd/3";
  }
  w_.take = [this](Member& m) { index_->Add(m); };
  CancelKeys keys;
  if (!link_) estimate_ = std::make_unique<Estimate>(Canonical(t_.dir), skipDirs, newerThan_);
  start_ = Clock::now();
  TarCallbacks cb;
  cb.outLine = [&](const std::string& l) { w_.TakeOut(l); };
  // Each look at tar's output is a moment to hash what it wrote since, so
  // that the digest keeps pace with tar, through large files too.
  cb.round = [&] {
    w_.EndOfRound();
    if (digest_) digest_->TakeNew();
  };
  cb.errLine = [&](const std::string& l) {
    if (link_ && IsListingLine(l))
      w_.TakeOut(l);
    else
      w_.TakeErr(l, t_.dir);
  };
  cb.tick = [&] {
    if (sink_ && sink_->WantsNextPart()) GoOnNextCartridge(keys);
    if (tapeParts_ && tapeParts_->WantsNextPart()) GoOnNextTape(keys);
    Draw(false);
  };
  ChildIo io;
  std::vector<std::string> argv;
  if (link_) {
    argv = FarTarCreate(ca, io, archive);
  } else {
    if (sink_) io.fd3 = sink_->TakeTarEnd();  // closed by tar's start, whether it starts or not
    if (tapeParts_) io.fd3 = tapeParts_->TakePipeEnd();
    argv = TarCreate(ca);
  }
  TarOutcome tar = RunTarLoop(argv, keys, cb, io);
  // What tar wrote last may still be on its way to a cartridge that is full.
  if (sink_ && !tar.cancelled)
    while (sink_->AwaitNextPart()) GoOnNextCartridge(keys);
  if (toTape_) tapeError_ = toTape_->Finish();
  if (tapeParts_) {
    if (!tar.cancelled)
      while (tapeParts_->AwaitNextPart()) GoOnNextTape(keys);
    tapeError_ = tapeParts_->Finish();
    uint64_t at = 0;
    for (uint64_t bytes : tapeParts_->Parts()) {
      parts_.push_back(SinkPart{drive_.path, bytes, at, bytes, std::nullopt});
      at += bytes;
    }
    if (tapeError_.empty() && !next_.empty() && !tar.cancelled && tar.status <= 2)
      tapeError_ = BackToFirstTape(keys);
  }
  w_.Finish();
  if (!tar.startError.empty()) w_.errors.push_back(tar.startError);
  if (link_ && tar.status > 2 && !tar.cancelled)
    if (std::string why = link_->WhyFailed(tar.status); !why.empty()) w_.errors.push_back(why);
  return tar;
}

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

// The cartridge for the next part: loaded by the changer, checked, and
// labelled when it is blank; nothing, with why, when there is none.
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
  // Cut at its end when too long: zob reads the names from the start.
  s_.Row(
      kRowCartridge,
      (" " + std::string(tapescreen::kCartridges) + CartridgesUsed() + "  " + SetName(set_)).substr(0, 80));
}

// The record that ends the part just written on a tape: on the first
// cartridge an index that says the back-up is not finished (the commit
// writes the whole one over it), on a later one the parts up to its own.
Index BackupRun::TapePartRecord(bool first) {
  Index r;
  r.drive = t_.letter;
  r.dir = t_.dir;
  r.modified = rq_.modified;
  r.set = set_;
  r.date = NowText();
  r.backup = backupId_;
  r.base = base_;
  if (first) {
    r.complete = false;
    return r;
  }
  const std::vector<uint64_t> sizes = tapeParts_->Parts();
  uint64_t at = 0;
  for (size_t i = 0; i < sizes.size() && i <= next_.size(); ++i) {
    const Label& label = i == 0 ? *label_ : next_[i - 1].label;
    ArchivePart p;
    p.number = static_cast<int>(i) + 1;
    p.place = label.place;
    p.cartridge = CartridgeNameOf(i);
    p.cartridgeId = label.id;
    p.tarStart = at;
    p.tarBytes = p.bytes = sizes[i];
    at += sizes[i];
    r.parts.push_back(std::move(p));
  }
  r.bytes = at;
  return r;
}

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

// A tape's medium ended: the part's record after it, then the next
// cartridge of the set loaded, labelled and positioned, and the back-up
// goes on on it; or it stops with the reason.
void BackupRun::GoOnNextTape(const CancelKeys& keys) {
  const int place = nextPlace_++;
  const int number = static_cast<int>(next_.size()) + 2;
  Label label;
  std::string why, name;
  std::unique_ptr<Medium> m;
  std::string path;
  if (!ChangerWanted() && !SomeoneIsThere()) {
    tapeFull_ = true;
    tapeParts_->Stop(PlaceInSet() + " is full and this back-up needs cartridge " + std::to_string(place) +
                     " of " + SetName(set_) +
                     ": set ZOB_TAPE_CHANGER=1 to have the library's changer load it");
    return;
  }
  try {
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
    m = LoadNextTape(keys, place, label, name, why);
    if (m) path = m->PrepareContinuation(backupId_, number);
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
  if (!tape) {
    tapeFull_ = true;
    tapeParts_->Stop(why);
    return;
  }
  next_.push_back(Continuation{std::move(m), label, path, name});
  tapeParts_->ContinueOn(std::move(tape));
  s_.Row(
      kRowCartridge,
      (" " + std::string(tapescreen::kCartridges) + CartridgesUsed() + "  " + SetName(set_)).substr(0, 80));
}

// The cartridge for the next part of a back-up on tape: the set's own of
// that place or a blank one, loaded by the library's changer, or put in
// by the person at the terminal, asked in a box until it is there or the
// back-up is ended; nothing, with why, when there is none.
std::unique_ptr<Medium> BackupRun::LoadNextTape(const CancelKeys& keys, int place, Label& label,
                                                std::string& name, std::string& why) {
  const std::string full = PlaceInSet() + " is full and this back-up needs cartridge " +
                           std::to_string(place) + " of " + SetName(set_);
  if (ChangerWanted()) {
    auto own = [&](const std::optional<Label>& l, Medium&) {
      return l && l->set == set_ && l->first == label_->id && l->place == place;
    };
    auto blank = [](const std::optional<Label>& l, Medium& m) { return !l && !m.LabelDamaged(); };
    std::optional<std::string> slot = LoadFromLibrary(drive_, own, false);
    if (!slot) slot = LoadFromLibrary(drive_, blank, false);
    if (!slot) {
      why = full + ", and the library holds neither it nor a blank cartridge";
      return nullptr;
    }
    name = TapeName(place, slot);
    std::string refused;
    auto m = LabelNextTape(place, label, refused);
    if (!m) why = full + ": " + refused;
    return m;
  }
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
      why = full + ": the back-up was ended at the change of cartridge";
      return nullptr;
    }
    if (auto m = LabelNextTape(place, label, refused)) {
      name = TapeName(place, std::nullopt);
      return m;
    }
  }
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
  auto isFirst = [&](const std::optional<Label>& l) { return l && l->id == label_->id; };
  const std::string wanted = "cartridge " + std::to_string(label_->place) + " of " + SetName(set_) +
                             " (labelled " + label_->created + ")";
  if (ChangerWanted()) {
    if (LoadFromLibrary(
            drive_, [&](const std::optional<Label>& l, Medium&) { return isFirst(l); }, true,
            SlotInName(firstTapeName_)))
      return {};
    return "the library's changer cannot load " + wanted +
           " back, where the list of the back-up's members goes";
  }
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
    if (isFirst(m->ReadLabel())) return {};
    refused = "wrong cartridge: the one in " + drive_.path + " is not " + wanted;
  }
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

void BackupRun::GiveUp() {
  sink_.reset();
  toTape_.reset();
  index_.reset();
  DropContinuations();
  medium_->AbandonWrite();
  ::unlink(work_.c_str());
}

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
  if (tapeFull_) {
    const std::string note = EndOfTapeNote(), full = PlaceInSet() + " is full";
    GiveUp();
    s_.Figure(kRowBytes, "Bytes written", kNoneKept);
    return Fail("The cartridge is full.", {note, tapeError_}, full);
  }
  if ((sink_ && !sink_->Error().empty()) || !tapeError_.empty()) {
    // tar stopped on the broken pipe: the cause is on zob-tape's side.
    const std::string why = sink_ ? sink_->Error() : tapeError_;
    GiveUp();
    s_.Figure(kRowBytes, "Bytes written", kNoneKept);
    return Fail("The back-up failed.",
                {why, "Nothing of this drive was kept; what the cartridge held before is unchanged."});
  }
  // tar ends with 2 for files it could not read; anything else it
  // complained about means the archive cannot be trusted.
  if (tar.status > 2 || (tar.status == 2 && !w_.errors.empty())) {
    std::vector<std::string> notes = {"tar failed (exit status " + std::to_string(tar.status) + "):"};
    for (const std::string& e : w_.errors) notes.push_back(WithCause(e));
    GiveUp();
    s_.Figure(kRowBytes, "Bytes written", kNoneKept);
    if (MetEndOfTape()) {
      notes.insert(notes.begin(), EndOfTapeNote());
      return Fail("The cartridge is full.", notes, PlaceInSet() + " is full");
    }
    notes.push_back("Nothing of this drive was kept; what the cartridge held before is unchanged.");
    return Fail("The back-up failed.", notes);
  }
  if (!WorthKeeping()) {
    GiveUp();
    s_.Figure(kRowBytes, "Bytes written", "0 ");
    return Terminated(s_, "Backup", "",
                      {std::string("Nothing to back up on drive ") + t_.letter + ":" +
                       (rq_.modified ? " no file changed since the last full back-up." : " no files.")},
                      Ending::NothingToDo);
  }
  return std::nullopt;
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
    GiveUp();
    s_.Figure(kRowBytes, "Bytes written", kNoneKept);
    return Fail("The archive cannot be kept on the cartridge.",
                {e.what(), "What the cartridge held before is unchanged."});
  }
  Draw(true);
  return std::nullopt;
}

Index BackupRun::MakeIndex() {
  Index index;
  index.drive = t_.letter;
  index.dir = t_.dir;
  index.modified = rq_.modified;
  index.set = set_;
  index.date = NowText();
  index.bytes = written_;
  index.files = w_.files;
  index.base = base_;
  if (parts_.size() > 1) {
    index.backup = backupId_;
    for (size_t i = 0; i < parts_.size(); ++i) {
      const Label& label = i == 0 ? *label_ : next_[i - 1].label;
      ArchivePart p;
      p.number = static_cast<int>(i) + 1;
      p.place = label.place;
      p.cartridge = CartridgeNameOf(i);
      p.cartridgeId = label.id;
      p.tarStart = parts_[i].tarStart;
      p.tarBytes = parts_[i].tarBytes;
      p.bytes = parts_[i].bytes;
      if (parts_[i].digest) p.digest = parts_[i].digest->whole;
      index.parts.push_back(std::move(p));
    }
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
    GiveUp();
    s_.Figure(kRowBytes, "Bytes written", kNoneKept);
    return Fail("The archive cannot be kept on the cartridge.",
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

int BackupRun::Report() {
  std::string status3 = std::string("  Drive ") + t_.letter + ": backed up.";
  if (!w_.skipped.empty()) {
    int row = kRowNotes;
    try {
      if (!link_) AddToSkipList(t_.dir, w_.skipped);
    } catch (const TapeError& e) {
      s_.Row(row++, "  " + Shorten(e.what(), 76));
    }
    status3 = "  Drive " + std::string(1, t_.letter) + ": backed up; " + WithCommas(w_.skipped.size()) +
              (w_.skipped.size() == 1 ? " file" : " files") + " could not be read (see SkipList.txt)";
    for (const auto& p : w_.skipped) {
      if (row >= kRowLast) break;
      s_.Row(row++, "  skipped: " + Shorten(p, 67));
    }
  }
  s_.Row(kRowStatus, Shorten(status3, 80));
  s_.MoveTo(kRowLast, 1);
  s_.Flush();
  return kExitDone;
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

}  // namespace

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

}  // namespace zobtape
