// tar over an archive's bytes: the archive file read once, hashed on its
// way to tar (the parts of a back-up that spans cartridges one after the
// other), and what the reading found.
#include "tape/cmd/restore_run.h"

namespace zobtape::restoring {
namespace {

// A back-up that spans cartridges: its parts read one after the other.
PipedTar TarOverParts(const DriveSpec& drive, const Entry& e, const std::string& archive,
                      const std::vector<std::string>& argv) {
  const std::unique_ptr<SpannedSource> source = SpannedSource::Of(drive, e, archive, AskAtTheTerminal());
  ChildIo io;
  io.stdinFd = source->StartPipe();
  PipedTar run;
  run.tar = RunToEnd(argv, io);
  SpannedRead got = source->Finish();
  run.faults = std::move(got.faults);
  run.notes = std::move(got.notes);
  run.damage = std::move(got.damage);
  return run;
}

// An archive in one part on a tape whose member list keeps the digest of
// its bytes: read through a pipe and hashed on the way, so that bytes
// other than those written damage the whole of it (where, is not known).
PipedTar TarOverTapePart(const Entry& e, const std::string& archive, const std::vector<std::string>& argv) {
  const std::unique_ptr<TapePartReader> tape = OnePartOfTape(archive);
  ChildIo io;
  io.stdinFd = tape->Start();
  PipedTar run;
  run.tar = RunToEnd(argv, io);
  if (auto fault = OnePartFault("archive " + std::to_string(e.number), tape->Finish(), e.index->digest))
    run.faults.push_back(*fault);
  run.damage.unplaced = !run.faults.empty();
  return run;
}

}  // namespace

CartridgeAsk AskAtTheTerminal() {
  CartridgeAsk ask;
  if (!SomeoneIsThere()) return ask;
  ask.tell = [](const std::string& message) {
    if (message.empty()) return;
    std::printf("%s\n", Printable(message).c_str());
    std::fflush(stdout);
  };
  return ask;
}

const ArchiveDigest* RecordedDigest(const Entry& e) {
  return e.record && e.record->digest ? &*e.record->digest : nullptr;
}

PipedTar TarOverArchive(const DriveSpec& drive, const Entry& e, const std::string& archive,
                        const std::vector<std::string>& argv, const TarOver& how) {
  if (Spans(e)) return TarOverParts(drive, e, archive, argv);
  SourceOptions options = SourceOptionsOf(e);
  options.blockHashed = how.blockHashed;
  ArchiveSource source(archive, options);
  const bool compressed = source.Compressed();
  const std::vector<FrameSizes> frames = source.Frames();
  if (how.reading) how.reading(compressed, frames);
  ChildIo io;
  io.stdinFd = source.StartPipe();
  PipedTar run;
  run.tar = how.run(argv, io);
  const SourceOutcome got = source.Finish();
  run.damage = DamageOf(got, RecordedDigest(e), compressed, frames);
  run.faults = ReadingFaults(e, got);
  if (auto after = BytesAfterEnd(e, got)) run.notes.push_back(*after);
  if (e.record && e.record->digest) {
    std::vector<std::string> digest = DigestFaults(e, CompareDigests(*e.record->digest, got.digest));
    run.faults.insert(run.faults.end(), digest.begin(), digest.end());
  }
  return run;
}

// An archive file read once, its bytes hashed on their way to tar (through
// a pipe, decompressed when the archive is compressed), so that the digest
// checked is that of the very bytes extracted.
RestoreRun::Extraction RestoreRun::ExtractFromFile(const Entry& e, const std::string& archive,
                                                   const std::vector<std::string>& argv) {
  PipedTar run = TarOverArchive(drive_, e, archive, argv);
  ReportReading(run.faults, run.notes);
  return Extraction{std::move(run.tar), std::move(run.damage)};
}

// An archive in one part on a tape of this machine whose member list
// keeps its digest (tapes written before digests were kept have none).
bool RestoreRun::ReadsTapePart(const Entry& e) const {
  return !medium_.HoldsFiles() && !Spans(e) && !drive_.remote && e.index && !e.index->digest.empty();
}

RestoreRun::Extraction RestoreRun::Extract(const Entry& e, const std::string& archive,
                                           const std::string& into, const std::vector<std::string>& names) {
  if (medium_.HoldsFiles() || Spans(e))
    return ExtractFromFile(e, archive, TarExtract("-", into, names, false, KeepsOwners()));
  if (ReadsTapePart(e)) {
    PipedTar run = TarOverTapePart(e, archive, TarExtract("-", into, names, false, KeepsOwners()));
    ReportReading(run.faults, run.notes);
    return Extraction{std::move(run.tar), std::move(run.damage)};
  }
  Extraction x;
  x.tar = RunToEnd(TarExtract(archive, into, names, false, KeepsOwners()));
  return x;
}

// The folder records of a modified back-up, read in a pass of their own
// before anything is extracted; nothing (and why) when the bytes they are
// read from are not those written.
std::optional<FolderRecords> RestoreRun::ReadFolderRecords(const Entry& e, std::string& archive) {
  Result r;
  bool damaged = false;
  if (medium_.HoldsFiles() || Spans(e)) {
    PipedTar run = TarOverArchive(drive_, e, archive, TarListFolderRecords("-"));
    r = std::move(run.tar);
    damaged = run.damage.Any();
  } else if (ReadsTapePart(e)) {
    PipedTar run = TarOverTapePart(e, archive, TarListFolderRecords("-"));
    r = std::move(run.tar);
    damaged = run.damage.Any();
    archive = medium_.PrepareRead(e);  // from the start of its file again
  } else {
    r = RunToEnd(TarListFolderRecords(archive));
    archive = medium_.PrepareRead(e);  // from the start of its file again
  }
  if (r.status == 0 && !damaged) return ParseFolderRecords(r.out);
  Problem("archive " + std::to_string(e.number) +
          ": its records of folders cannot be read whole: nothing is renamed or removed by it");
  return std::nullopt;
}

// What reading the archive file found: it could not be read, its
// compressed data could not be, or its bytes are not those recorded.
void RestoreRun::ReportReading(const std::vector<std::string>& faults,
                               const std::vector<std::string>& notes) {
  for (const std::string& f : faults) Problem(f);
  for (const std::string& n : notes) std::printf("Note: %s; they are not read.\n", Printable(n).c_str());
}

}  // namespace zobtape::restoring
