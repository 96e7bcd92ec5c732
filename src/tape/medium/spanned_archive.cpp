#include "tape/medium/spanned_archive.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "tape/format/catalogue.h"
#include "tape/format/error.h"
#include "tape/format/label.h"
#include "tape/io/checked_folder.h"
#include "tape/io/process.h"
#include "tape/io/tape_parts.h"
#include "tape/io/tar_args.h"
#include "tape/medium/archive_faults.h"
#include "tape/medium/tape_library.h"

namespace zobtape {
namespace {

// "archive 1: ..." said of a part: "archive 1, part 2 (cartridge b): ...".
std::string Named(std::string fault, const Entry& e, const std::string& name) {
  const std::string plain = "archive " + std::to_string(e.number);
  if (fault.starts_with(plain)) fault.replace(0, plain.size(), name);
  return fault;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The record a later part's cartridge keeps of it, which must be the one
// the first cartridge's list of members names.
std::optional<CatalogueEntry> PartRecord(const std::string& path, const std::string& backup,
                                         const ArchivePart& part, std::string& why) {
  auto text = ReadFile(FolderOf(path) + "/catalogue");
  auto catalogue = text ? ParseCatalogue(*text) : std::nullopt;
  if (!catalogue) {
    why = "its catalogue is missing or damaged";
    return std::nullopt;
  }
  for (const CatalogueEntry& r : catalogue->entries)
    if (r.part == part.number && r.backup == backup) {
      if (!r.digest || (!part.digest.empty() && r.digest->whole != part.digest)) {
        why = "its record of the part is not the one the back-up wrote";
        return std::nullopt;
      }
      return r;
    }
  why = "its catalogue does not list the part";
  return std::nullopt;
}

}  // namespace

SourceOptions SourceOptionsOf(const Entry& e) {
  SourceOptions options;
  if (e.record && e.record->digest) {
    options.blockSize = e.record->digest->blockSize;
    options.wholeForm = e.record->digest->wholeForm;
    options.length = e.record->digest->bytes;
  }
  if (e.record) options.compressed = e.record->compression == Compression::Zstd;
  return options;
}

std::vector<ArchiveFile> FilesOfParts(const DriveSpec& drive, const Entry& e, const std::string& path,
                                      const std::vector<ArchivePart>& parts) {
  std::vector<ArchiveFile> files;
  std::vector<std::string> missing;
  const std::string n = "archive " + std::to_string(e.number);
  for (const ArchivePart& p : parts) {
    ArchiveFile f;
    f.tarStart = p.tarStart;
    f.cartridge = p.cartridge;
    f.entry.number = e.number;
    f.name = n + ", part " + std::to_string(p.number) + " (cartridge " + p.cartridge + ")";
    if (p.number == 1) {
      f.path = path;
      f.entry.record = e.record;
      files.push_back(std::move(f));
      continue;
    }
    try {
      f.path = ContinuationPath(drive, e.index->backup, p);
    } catch (const TapeError& err) {
      missing.push_back(err.what());
      continue;
    }
    std::string why;
    f.entry.record = PartRecord(f.path, e.index->backup, p, why);
    if (!f.entry.record) {
      missing.push_back("cartridge " + p.cartridge + " (part " + std::to_string(p.number) + "): " + why);
      continue;
    }
    files.push_back(std::move(f));
  }
  if (!missing.empty()) {
    std::string text = n + " goes on on other cartridges of its set, and not all of them can be read: ";
    for (size_t i = 0; i < missing.size(); ++i) text += (i ? "; " : "") + missing[i];
    throw TapeError(text);
  }
  return files;
}

std::vector<ArchivePart> PartsOfMember(const Index& index, const Member& m) {
  constexpr uint64_t kBlock = 512;
  const uint64_t from = m.block * kBlock;
  // The headers before the data: a long name's and an extended header's
  // blocks, counted generously.
  const uint64_t headers = 16 * kBlock + 2 * m.name.size();
  const uint64_t to = from + headers + (m.size + kBlock - 1) / kBlock * kBlock;
  return PartsHolding(index.parts, from, to);
}

std::optional<ArchivePart> PartHolding(const Index& index, const Member& m) {
  std::vector<ArchivePart> holding = PartsOfMember(index, m);
  if (holding.size() != 1 || holding.front().tarStart % 512 != 0) return std::nullopt;
  return holding.front();
}

ArchivePlace SpannedPlace(const DriveSpec& drive, const Entry& e, const std::string& path) {
  return PlaceOfParts(drive, e, path, e.index->parts);
}

ArchivePlace PlaceOfParts(const DriveSpec& drive, const Entry& e, const std::string& path,
                          const std::vector<ArchivePart>& parts) {
  ArchivePlace place;
  place.path = path;
  if (e.record) {
    place.digest = e.record->digest;
    place.compressed = e.record->compression == Compression::Zstd;
  }
  const std::vector<ArchiveFile> files = FilesOfParts(drive, e, path, parts);
  for (size_t i = 0; i < files.size() && i < parts.size(); ++i) {
    const ArchiveFile& f = files[i];
    place.parts.push_back({f.path, f.entry.record->digest, f.entry.record->compression == Compression::Zstd,
                           parts[i].tarStart, parts[i].tarBytes});
  }
  return place;
}

std::vector<ArchiveFile> FilesOfArchive(const DriveSpec& drive, const Entry& e, const std::string& path) {
  if (Spans(e)) return FilesOfParts(drive, e, path, e.index->parts);
  ArchiveFile f;
  f.path = path;
  f.entry.number = e.number;
  f.entry.record = e.record;
  f.name = "archive " + std::to_string(e.number);
  return {f};
}

namespace {

// No record of a tape is longer than tar's own, which this takes.
constexpr int kPipeBytes = 1 << 20;

// "cartridge 2 of Set #1 (tape-2-slot-3)".
std::string PartCartridge(const Entry& e, const ArchivePart& part) {
  return "cartridge " + std::to_string(part.place) + " of " + SetName(e.index->set) + " (" + part.cartridge +
         ")";
}

bool Runs(const std::vector<std::string>& argv) {
  try {
    return RunToEnd(argv).status == 0;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

namespace {

// Whether stop says to give up within the next second.
bool StoppedWithin(const CartridgeAsk& ask, std::chrono::milliseconds wait) {
  for (auto left = wait; left.count() > 0; left -= std::chrono::milliseconds(100)) {
    if (ask.stopped && ask.stopped()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return ask.stopped && ask.stopped();
}

// The person at the terminal changes the cartridge: the one in the drive
// ejected, the drive watched until it holds the one isPart takes.
void WaitForCartridge(const DriveSpec& drive, const std::string& what, const CartridgeAsk& ask,
                      const std::function<bool(const std::optional<Label>&)>& isPart) {
  (void)Runs(Mt(drive.path, "offline"));
  ask.tell("Please insert " + what + ": waiting for it.");
  bool refused = false;
  while (true) {
    if (StoppedWithin(ask, std::chrono::seconds(1))) {
      ask.tell("");
      throw TapeError(what + " was not put into the drive " + drive.path);
    }
    std::unique_ptr<Medium> medium = OpenMedium(drive);
    if (medium->WhyNotReady(Access::Read)) {
      refused = false;
      continue;
    }
    if (isPart(medium->ReadLabel())) break;
    if (!refused)
      ask.tell("Refused: the cartridge in the drive " + drive.path + " is not " + what +
               ". Please insert it.");
    refused = true;
  }
  ask.tell("");
}

}  // namespace

std::string TapeAtPart(const DriveSpec& drive, const Entry& e, const ArchivePart& part,
                       const CartridgeAsk& ask) {
  // A later cartridge reused for another back-up no longer holds the part.
  auto isPart = [&](const std::optional<Label>& l) {
    return l && l->id == part.cartridgeId && (part.number == 1 || l->continues == e.index->backup);
  };
  std::unique_ptr<Medium> medium = OpenMedium(drive);
  const bool there = !medium->WhyNotReady(Access::Read) && isPart(medium->ReadLabel());
  if (!there) {
    const std::string what = PartCartridge(e, part) + ", which holds part " + std::to_string(part.number) +
                             " of archive " + std::to_string(e.number) + ",";
    if (!ChangerWanted() && ask.tell) {
      WaitForCartridge(drive, PartCartridge(e, part), ask, isPart);
    } else if (!ChangerWanted()) {
      throw TapeError(what + " is not in the drive " + drive.path +
                      ": insert it, or set ZOB_TAPE_CHANGER=1 to have the library's changer load it");
    } else if (!LoadFromLibrary(
                   drive, [&](const std::optional<Label>& l, Medium&) { return isPart(l); }, true,
                   SlotInName(part.cartridge))) {
      throw TapeError(what + " is not in the library");
    }
  }
  // The first part is the entry's archive, the later ones follow their
  // cartridge's label.
  const int file = part.number == 1 ? 2 * e.number - 1 : 1;
  if (!Runs(Mt(drive.path, "asf", file)))
    throw TapeError("cannot position " + PartCartridge(e, part) + " at part " + std::to_string(part.number));
  return drive.path;
}

SpannedSource::SpannedSource(const std::vector<ArchiveFile>& files) : files_(files) {
  for (const ArchiveFile& f : files_) {
    sources_.push_back(std::make_unique<ArchiveSource>(f.path, SourceOptionsOf(f.entry)));
    frames_.push_back(sources_.back()->Frames());
    compressed_.push_back(sources_.back()->Compressed());
    // Opened beside its source's: the file tar's bytes are spliced from.
    plain_.push_back(compressed_.back() ? zob::UniqueFd() : OpenMediaFile(f.path));
  }
}

SpannedSource::SpannedSource(const DriveSpec& drive, const Entry& e, CartridgeAsk ask)
    : drive_(drive), entry_(e), ask_(std::move(ask)) {
  entry_.index->members.clear();  // not needed here
  if (ask_.tell) {
    auto stopped = ask_.stopped;
    ask_.stopped = [this, stopped] { return cancelled_ || (stopped && stopped()); };
  }
  tapes_ = std::make_unique<TapePartReader>(e.index->parts.size(), kLargestTapeRecord, [this](size_t i) {
    const std::string device = TapeAtPart(*drive_, entry_, entry_.index->parts[i], ask_);
    zob::UniqueFd tape(::open(device.c_str(), O_RDONLY | O_CLOEXEC));
    if (!tape) throw TapeError(zob::ErrnoMessage("cannot read the tape " + device));
    return tape;
  });
}

std::unique_ptr<SpannedSource> SpannedSource::Of(const DriveSpec& drive, const Entry& e,
                                                 const std::string& path, const CartridgeAsk& ask) {
  if (drive.kind == DriveSpec::Device) return std::make_unique<SpannedSource>(drive, e, ask);
  return std::make_unique<SpannedSource>(FilesOfArchive(drive, e, path));
}

SpannedSource::~SpannedSource() {
  Cancel();
  if (thread_.joinable()) thread_.join();
}

int SpannedSource::StartPipe() {
  if (tapes_) return tapes_->Start();
  auto pipe = zob::MakePipe(O_CLOEXEC);
  if (!pipe) throw TapeError(zob::ErrnoMessage("cannot make a pipe for tar"));
  // As large as one archive's: tar reads while the next piece comes.
  (void)::fcntl(pipe->write.Get(), F_SETPIPE_SZ, kPipeBytes);  // the default size is kept when refused
  pipe_ = std::move(pipe->write);
  thread_ = std::jthread([this](std::stop_token stop) { Feed(stop); });
  return pipe->read.Release();
}

void SpannedSource::Cancel() {
  cancelled_ = true;
  for (auto& s : sources_) s->Cancel();
}

// On a thread of its own: each file's tar stream into the pipe in turn.
// A plain part is spliced from its file (the pages lent to the pipe, not
// copied) while a source of its own hashes it beside, as tar reads one
// archive itself; the next part's bytes follow at once, its hashing left
// to end with the rest. A compressed part's source decompresses it into
// a duplicate of the pipe's writing end, which it closes at its end.
// Once tar takes no more, the files left are read for their digests alone.
void SpannedSource::Feed(const std::stop_token& stop) {
  sigset_t pipeSet;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, nullptr);
  bool stopped = false;
  std::vector<size_t> hashing;
  got_.resize(sources_.size());
  for (size_t i = 0; i < sources_.size(); ++i) {
    ArchiveSource& source = *sources_[i];
    stopped = stopped || cancelled_ || stop.stop_requested();
    if (!stopped && !compressed_[i]) {
      source.StartDigestOnly();
      hashing.push_back(i);
      stopped = !SpliceFile(i);
      continue;
    }
    zob::UniqueFd writeEnd;
    if (!stopped) writeEnd = zob::UniqueFd(::fcntl(pipe_.Get(), F_DUPFD_CLOEXEC, 0));
    if (writeEnd) {
      source.StartPipe(std::move(writeEnd));
    } else if (stopped) {
      source.StartDigestOnly();
    } else {
      source.Start([this](std::string_view bytes) { return WriteToPipe(bytes); });
    }
    got_[i] = source.Finish();
    stopped = stopped || got_[i].consumerStopped;
  }
  pipe_.Reset();
  for (size_t i : hashing) got_[i] = sources_[i]->Finish();
  const timespec none{0, 0};
  while (sigtimedwait(&pipeSet, nullptr, &none) == SIGPIPE) {
  }
}

// The recorded bytes of plain part i into the pipe; false when tar takes
// no more. A file that cannot be read to its end is noted as a fault.
bool SpannedSource::SpliceFile(size_t i) {
  const ArchiveFile& f = files_[i];
  struct stat st {};
  if (!plain_[i] || ::fstat(plain_[i].Get(), &st) != 0) {
    feedFaults_.push_back(f.name + ": " + zob::ErrnoMessage("cannot read " + f.path));
    return true;
  }
  uint64_t left = static_cast<uint64_t>(st.st_size);
  if (const auto length = SourceOptionsOf(f.entry).length) left = std::min(left, *length);
  loff_t at = 0;
  bool splicing = true;
  std::vector<char> buf;
  while (left > 0 && !cancelled_) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(left, kPipeBytes));
    ssize_t n;
    if (splicing) {
      n = ::splice(plain_[i].Get(), &at, pipe_.Get(), nullptr, want, SPLICE_F_MOVE | SPLICE_F_MORE);
      if (n < 0 && (errno == EINVAL || errno == ENOSYS) && at == 0) {
        splicing = false;  // a file system that cannot splice: read and written
        buf.resize(kPipeBytes);
        continue;
      }
    } else {
      n = ::pread(plain_[i].Get(), buf.data(), want, at);
      if (n > 0 && !WriteToPipe(std::string_view(buf.data(), static_cast<size_t>(n)))) return false;
      if (n > 0) at += n;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EPIPE) return false;
    if (n <= 0) {
      feedFaults_.push_back(f.name + ": " +
                            (n < 0
                                 ? zob::ErrnoMessage("cannot read " + f.path)
                                 : "cannot read " + f.path + ": it ends before the bytes the back-up wrote"));
      return true;
    }
    left -= static_cast<uint64_t>(n);
  }
  return !cancelled_;
}

// Without a descriptor to spare for a source: the bytes written here.
bool SpannedSource::WriteToPipe(std::string_view bytes) {
  // tar ending early is expected: the write then fails with EPIPE.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  while (!bytes.empty() && !cancelled_) {
    ssize_t n = ::write(pipe_.Get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return !cancelled_;
}

// What reading the tapes found: a part that could not be read, or that
// holds other than the bytes its back-up wrote, is named with its
// cartridge. The set's first cartridge goes back into the drive.
SpannedRead SpannedSource::FinishTapes() {
  const TapePartsRead got = tapes_->Finish();
  SpannedRead r;
  r.digested = false;
  const std::vector<ArchivePart>& parts = entry_.index->parts;
  const std::string n = "archive " + std::to_string(entry_.number);
  auto named = [&](size_t i) {
    return n + ", part " + std::to_string(parts[i].number) + " (" + PartCartridge(entry_, parts[i]) + ")";
  };
  if (!got.error.empty()) {
    const size_t at = got.bytes.empty() ? 0 : got.bytes.size() - 1;
    r.faults.push_back(got.notOpened ? n + ": " + got.error : named(at) + ": " + got.error);
    r.damage.unplaced = true;
  } else if (!got.readerStopped) {
    for (size_t i = 0; i < got.bytes.size() && i < parts.size(); ++i)
      if (got.bytes[i] != parts[i].tarBytes) {
        r.faults.push_back(named(i) + " holds " + std::to_string(got.bytes[i]) + " bytes, not the " +
                           std::to_string(parts[i].tarBytes) + " written");
        r.damage.unplaced = true;
      } else if (i < got.digests.size() && !parts[i].digest.empty() && got.digests[i] != parts[i].digest) {
        // Whatever tar made of them (a file changed on disk as well), the
        // part's bytes are not those written: tapes written before parts
        // were hashed record no digest.
        r.faults.push_back(named(i) + " does not hold the bytes written: its digest differs");
        r.damage.unplaced = true;
      }
  }
  try {
    // What is read next on this cartridge is read from the first.
    (void)TapeAtPart(*drive_, entry_, parts.front(), ask_);
  } catch (const TapeError&) {
    // Best effort: the next command asks for the cartridge it needs.
  }
  return r;
}

SpannedRead SpannedSource::Finish() {
  if (tapes_) return FinishTapes();
  if (thread_.joinable()) thread_.join();
  SpannedRead r;
  r.got = got_;
  r.faults = feedFaults_;
  if (!feedFaults_.empty()) r.damage.unplaced = true;
  for (size_t i = 0; i < files_.size() && i < got_.size(); ++i) {
    const ArchiveFile& f = files_[i];
    const SourceOutcome& got = got_[i];
    for (const std::string& fault : ReadingFaults(f.entry, got))
      r.faults.push_back(Named(fault, f.entry, f.name));
    if (auto after = BytesAfterEnd(f.entry, got)) r.notes.push_back(Named(*after, f.entry, f.name));
    const ArchiveDigest* recorded =
        f.entry.record && f.entry.record->digest ? &*f.entry.record->digest : nullptr;
    if (recorded) {
      for (const std::string& fault : DigestFaults(f.entry, CompareDigests(*recorded, got.digest)))
        r.faults.push_back(Named(fault, f.entry, f.name));
    } else {
      r.digested = false;
    }
    const Damage d = DamageOf(got, recorded, compressed_[i], frames_[i]);
    r.damage.unplaced = r.damage.unplaced || d.unplaced;
    for (const TarRange& range : d.ranges)
      r.damage.ranges.push_back({range.from + f.tarStart, range.to + f.tarStart});
  }
  return r;
}

}  // namespace zobtape
