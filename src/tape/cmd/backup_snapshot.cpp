// A back-up's snapshot (tar's --listed-incremental) and the record of the
// full back-up it belongs to: the chain modified back-ups build on.
#include "tape/cmd/backup_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "base/unique_fd.h"
#include "tape/format/error.h"
#include "tape/format/snapshot.h"
#include "tape/io/checked_folder.h"

namespace fs = std::filesystem;

namespace zobtape {
namespace {

std::string BasePath(const std::string& snapshot) { return snapshot + ".base"; }

// The full back-up a record names, whatever its snapshot holds.
std::optional<BaseRecord> RecordedBase(std::string_view text) {
  size_t at = text.find("\nsnapshot ");
  if (at == std::string_view::npos) return std::nullopt;
  return ParseBase(text.substr(0, at + 1));
}

// The full back-up whose snapshot has this digest, as its record names
// it; nothing when there is no record or it names another snapshot.
std::optional<BaseRecord> BaseOfSnapshot(const std::string& snapshot, const std::string& digest) {
  const std::optional<std::string> record = ReadFile(BasePath(snapshot));
  if (!record) return std::nullopt;
  const std::string_view text = *record;
  const size_t at = text.find("\nsnapshot ");
  if (at == std::string_view::npos || text.substr(at + 10, 64) != digest) return std::nullopt;
  return RecordedBase(text);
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

// A record of a full back-up goes before what takes the back-up away: a
// kill in between then leaves no record, never one of an archive the
// cartridge no longer holds that a modified back-up would build on.
void ForgetBase(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    throw TapeError(zob::ErrnoMessage("cannot remove the record of a replaced back-up " + path));
}

}  // namespace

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
  return BuildOnLastFull();
}

// A modified back-up's snapshot: a copy of the last full back-up's.
std::optional<int> BackupRun::BuildOnLastFull() {
  // The snapshot is read a piece at a time (it names every directory and
  // file of the drive): its digest against the record proves it whole.
  const std::optional<std::string> digest = FileSha256Hex(snapshot_);
  base_ = digest ? BaseOfSnapshot(snapshot_, *digest) : std::nullopt;
  if (!base_) return NoLastFull(digest.has_value());
  try {
    CopySnapshot(snapshot_, work_);
  } catch (const TapeError& e) {
    return Fail("The state folder cannot be written.", {e.what()});
  }
  struct stat st {};
  if (::stat(snapshot_.c_str(), &st) == 0) newerThan_ = st.st_mtime;
  return std::nullopt;
}

int BackupRun::NoLastFull(bool snapshotThere) {
  return Fail(
      "Refused: no record of the last full back-up.",
      {std::string("no record of the last full back-up of drive ") + t_.letter +
           ": run a full back-up first.",
       snapshotThere
           ? "The snapshot of the drive's last full back-up is damaged or does not match its record: " +
                 snapshot_
           : "There is no snapshot of a full back-up of this drive in " + drive_.stateDir + ".",
       "A modified back-up holds what changed since a full one; back the drive up in full first."});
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

// The snapshot tar left on the far side, copied back beside the one it
// replaces; nothing when it is here, else the run's end.
std::optional<int> BackupRun::BringSnapshotBack(const TarOutcome& tar) {
  if (!link_ || tar.cancelled || tar.status > 2) return std::nullopt;
  try {
    ::unlink(work_.c_str());
    link_->TakeSnapshot(work_);
  } catch (const TapeError& e) {
    return Dropped("The back-up failed.", {e.what(), kNothingKept}, e.what());
  }
  return std::nullopt;
}

}  // namespace zobtape
