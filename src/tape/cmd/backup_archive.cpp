// tar writing a back-up's archive: where it writes (a file, a pipe to the
// compressing sink or to the tape, ssh from another machine) and what it
// says while it runs.
#include "tape/cmd/backup_run.h"

#include <fcntl.h>

#include <cstdlib>

#include "base/unique_fd.h"
#include "tape/format/error.h"
#include "tape/io/member_reader.h"
#include "tape/io/zstd_frames.h"

namespace zobtape {
namespace {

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

}  // namespace

// Archives of cartridges labelled so, on drive directories only: a tape
// drive compresses by itself.
bool BackupRun::Compressed() const {
  return drive_.kind == DriveSpec::Directory && label_ && label_->compression == Compression::Zstd;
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

// tar writes the archive where the medium says, its progress on the screen.
// In this order: what takes the archive, tar run to its end, what it wrote
// last brought onto its cartridge, and what it said.
TarOutcome BackupRun::WriteArchive(const std::string& archive) {
  archivePath_ = archive;
  CreateArgs ca;
  ca.archive = archive;
  ca.dir = t_.dir;
  ca.snapshot = work_;
  std::vector<std::string> skipDirs;
  if (!link_) ExcludeOwnFolders(drive_, t_.dir, ca, skipDirs);
  ShowBackingUp();
  index_ = std::make_unique<IndexWriter>(medium_->IndexPathForWrite(), medium_->LayoutOfLists());
  if (OpenArchiveWriter(archive)) ca.archive = "/dev/fd/3";
  w_.take = [this](Member& m) { index_->Add(m); };
  CancelKeys keys;
  if (!link_) estimate_ = std::make_unique<Estimate>(Canonical(t_.dir), skipDirs, newerThan_);
  start_ = Clock::now();
  const TarCallbacks cb = FollowTar(keys);
  ChildIo io;
  const std::vector<std::string> argv = link_ ? FarTarCreate(ca, io, archive) : LocalTarCreate(ca, io);
  TarOutcome tar = RunTarLoop(argv, keys, cb, io);
  FinishWriting(tar, keys);
  GatherTarErrors(tar);
  return tar;
}

void BackupRun::ShowBackingUp() {
  s_.Row(kRowStatus, "  Backing up drive " + std::string(1, t_.letter) + ":  (Esc cancels)");
  s_.Figure(kRowBytes, "Bytes written", "0 ");
  s_.Flush();
}

// What takes tar's archive besides the file itself: the compressing sink,
// the digest that follows the file, or the writer of a tape's parts. True
// when tar writes into a pipe of zob-tape's (its descriptor 3).
bool BackupRun::OpenArchiveWriter(const std::string& archive) {
  const std::optional<uint64_t> limit = medium_->WriteLimit();
  if (Compressed() || limit) {
    // tar writes into a pipe; zob-tape compresses, writes and hashes, and
    // goes on on the next cartridge where this one's capacity ends.
    SinkOptions options;
    options.compress = Compressed();
    options.firstLimit = limit;
    sink_ = std::make_unique<CompressedSink>(archive, DigestsWanted(), kCompressionLevel,
                                             CompressedSink::DefaultWorkers(), options);
    return true;
  }
  if (medium_->HoldsFiles() && DigestsWanted()) {
    digest_ = std::make_unique<GrowingFileDigest>(archive);
    return false;
  }
  if (!SpansTapes()) return false;
  // tar writes into a pipe; zob-tape writes its records onto the tape
  // and goes on on the next cartridge where this one's medium ends.
  zob::UniqueFd tape(::open(archive.c_str(), O_WRONLY | O_CLOEXEC));
  if (!tape) throw TapeError(zob::ErrnoMessage("cannot write on the tape " + archive));
  tapeParts_ = std::make_unique<TapePartWriter>(std::move(tape), TapeRecordBytes(), DigestsWanted());
  return true;
}

// What is done with tar's lines and at each refresh while it runs: the
// listing gathered, the digest kept in pace, the next cartridge loaded
// where the writer waits for one, the screen redrawn.
TarCallbacks BackupRun::FollowTar(const CancelKeys& keys) {
  TarCallbacks cb;
  cb.outLine = [this](const std::string& l) { w_.TakeOut(l); };
  // Each look at tar's output is a moment to hash what it wrote since, so
  // that the digest keeps pace with tar, through large files too.
  cb.round = [this] {
    w_.EndOfRound();
    if (digest_) digest_->TakeNew();
  };
  cb.errLine = [this](const std::string& l) {
    if (link_ && IsListingLine(l))
      w_.TakeOut(l);
    else
      w_.TakeErr(l, t_.dir);
  };
  cb.tick = [this, &keys] {
    if (sink_ && sink_->WantsNextPart()) GoOnNextCartridge(keys);
    if (tapeParts_ && tapeParts_->WantsNextPart()) GoOnNextTape(keys);
    Draw(false);
  };
  return cb;
}

// tar run here, writing into the pipe when one takes its archive.
std::vector<std::string> BackupRun::LocalTarCreate(const CreateArgs& ca, ChildIo& io) {
  if (sink_) io.fd3 = sink_->TakeTarEnd();  // closed by tar's start, whether it starts or not
  if (tapeParts_) io.fd3 = tapeParts_->TakePipeEnd();
  return TarCreate(ca);
}

// Once tar has ended: what it wrote last may still be on its way to a
// cartridge that is full.
void BackupRun::FinishWriting(const TarOutcome& tar, const CancelKeys& keys) {
  if (sink_ && !tar.cancelled)
    while (sink_->AwaitNextPart()) GoOnNextCartridge(keys);
  if (toTape_) tapeError_ = toTape_->Finish();
  if (tapeParts_) FinishTapeParts(tar, keys);
}

// What tar said, with why it could not be started and, on another
// machine, why it failed there.
void BackupRun::GatherTarErrors(const TarOutcome& tar) {
  w_.Finish();
  if (!tar.startError.empty()) w_.errors.push_back(tar.startError);
  if (link_ && tar.status > 2 && !tar.cancelled)
    if (std::string why = link_->WhyFailed(tar.status); !why.empty()) w_.errors.push_back(why);
}

}  // namespace zobtape
