// One archive read from the cartridge for verify: for its digest and for
// tar, a part after the other when it spans cartridges, and what its
// reading found against its record.
#include "tape/cmd/verify_run.h"

#include <fcntl.h>

#include "base/unique_fd.h"
#include "tape/format/error.h"

namespace zobtape {

// The reading of an archive file for its digest, beside tar -d: a
// compressed one is decompressed into a pipe tar reads as -f - (tarArchive
// becomes "-"); a plain one tar reads itself, from the page cache the
// hashing fills, since a pipe would cost tar more than the reading it
// saves. Nothing on a tape device.
std::unique_ptr<ArchiveSource> VerifyRun::StartReading(const std::string& archive,
                                                       const std::optional<CatalogueEntry>& record,
                                                       ChildIo& io, std::string& tarArchive) {
  if (!medium_->HoldsFiles()) {
    // tar there reads the tape file's records over the connection.
    if (link_) {
      zob::UniqueFd tape(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
      if (!tape) throw TapeError(zob::ErrnoMessage("cannot read the tape " + archive));
      fromTape_ = TapePipe::FromTape(std::move(tape), kLargestTapeRecord);
      io.stdinFd = fromTape_->TakePipeEnd();
      tarArchive = "-";
    }
    return nullptr;
  }
  const ArchiveDigest* recorded = record && record->digest ? &*record->digest : nullptr;
  SourceOptions options;
  if (recorded) {
    options.blockSize = recorded->blockSize;
    options.wholeForm = recorded->wholeForm;
    options.length = recorded->bytes;
  }
  if (record) options.compressed = record->compression == Compression::Zstd;
  auto source = std::make_unique<ArchiveSource>(archive, options);
  if (source->Compressed() || link_) {
    io.stdinFd = source->StartPipe();
    tarArchive = "-";
  } else {
    source->StartDigestOnly();
  }
  return source;
}

ArchiveRead VerifyRun::OpenArchive(const Entry& e) {
  ArchiveRead read;
  const std::string archive = medium_->PrepareRead(e);
  read.recorded = e.record && e.record->digest ? &*e.record->digest : nullptr;
  read.tarArchive = archive;
  if (Spans(e) && medium_->HoldsFiles()) {
    const std::vector<ArchiveFile> files = FilesOfArchive(drive_, e, archive);
    read.digested = true;
    for (const ArchiveFile& f : files)
      read.digested = read.digested && f.entry.record && f.entry.record->digest;
    read.spanned = std::make_unique<SpannedSource>(files);
    read.io.stdinFd = read.spanned->StartPipe();
    read.tarArchive = "-";
  } else if (Spans(e)) {
    // On tape: each cartridge of the back-up loaded and read in turn.
    read.digested = false;
    CartridgeAsk ask;
    if (SomeoneIsThere())
      ask.tell = [this](const std::string& message) {
        // Shown by the tick while tar runs; once it has ended (the first
        // cartridge asked back), at once.
        if (std::this_thread::get_id() == screenThread_) return Draw(message);
        std::lock_guard<std::mutex> lock(wantedMutex_);
        wanted_ = message;
      };
    read.spanned = std::make_unique<SpannedSource>(drive_, e, ask);
    read.io.stdinFd = read.spanned->StartPipe();
    read.tarArchive = "-";
  } else if (!medium_->HoldsFiles() && !link_ && e.index && !e.index->digest.empty()) {
    read.tape = OnePartOfTape(archive);
    read.io.stdinFd = read.tape->Start();
    read.tarArchive = "-";
  } else {
    read.source = StartReading(archive, e.record, read.io, read.tarArchive);
    read.digested = read.recorded && read.source;
  }
  return read;
}

// The archive's file against its record, once tar is done with it.
void VerifyRun::FileFindings(const Entry& e, ArchiveRead& read, ArchiveFindings& found) {
  if (read.spanned) {
    SpannedRead got = read.spanned->Finish();
    found.fileFaults = std::move(got.faults);
    found.fileFaults.insert(found.fileFaults.end(), got.notes.begin(), got.notes.end());
    found.damage = std::move(got.damage.ranges);
    found.damageUnplaced = got.damage.unplaced;
  }
  if (read.tape) {
    // Whatever tar made of the archive (files changed on disk as well),
    // bytes other than those written are the tape's fault.
    if (auto fault =
            OnePartFault("archive " + std::to_string(e.number), read.tape->Finish(), e.index->digest))
      found.fileFaults.push_back(*fault);
    found.damageUnplaced = !found.fileFaults.empty();
  }
  if (read.source) {
    const SourceOutcome got = read.source->Finish();
    if (read.digested) {
      const DigestComparison c = CompareDigests(*read.recorded, got.digest);
      found.fileFaults = DigestFaults(e, c);
      if (!c.matches) {
        const bool compressed = read.source->Compressed();
        found.damageUnplaced = compressed && read.source->Frames().empty();
        found.damage =
            TarRangesOf(*read.recorded, c.damagedBlocks, compressed ? &read.source->Frames() : nullptr);
      }
    }
    std::vector<std::string> reading = ReadingFaults(e, got);
    found.fileFaults.insert(found.fileFaults.end(), reading.begin(), reading.end());
    if (auto after = BytesAfterEnd(e, got)) found.fileFaults.push_back(*after);
  }
}

}  // namespace zobtape
