// zob-tape verify: first the archives of a drive against their own record
// (the catalogue's digests, the index's members and their metadata), which
// any damage fails whatever the disk holds; then against the disk, where a
// difference is a change made since the back-up and only reported.
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "tape/cmd/archive_verdict.h"
#include "tape/io/archive_source.h"
#include "tape/medium/archive_faults.h"
#include "tape/cmd/commands.h"
#include "tape/cmd/drive_target.h"
#include "tape/format/error.h"
#include "tape/io/index_file.h"
#include "tape/medium/lock.h"
#include "tape/format/member_check.h"
#include "tape/medium/member_stream.h"
#include "tape/medium/medium.h"
#include "tape/medium/spanned_archive.h"
#include "tape/cmd/report.h"
#include "tape/format/tar_output.h"
#include "tape/cmd/tar_run.h"
#include "tape/format/figures.h"
#include "tape/format/label.h"
#include "tape/format/listing.h"
#include "tape/format/tar_names.h"
#include "tape/io/tar_args.h"
#include "tape/io/remote_link.h"
#include "tape/io/tape_pipe.h"

namespace zobtape {
namespace {

// No record tar writes is longer (a real drive returns a shorter one whole).
constexpr size_t kLargestTapeRecord = 1 << 20;

using Clock = std::chrono::steady_clock;

char DriveOf(const Entry& e) {
  if (e.index) return e.index->drive;
  if (e.record) return e.record->drive;
  return 0;
}

// What is wrong with the cartridge's list of archives of drive letter.
std::vector<std::string> ListFaults(const Contents& c, char letter) {
  std::vector<std::string> faults;
  if (c.catalogueDamaged) faults.push_back("the catalogue of the cartridge is damaged");
  for (const Entry& e : c.entries) {
    // A later part of a back-up is checked with the cartridge it starts on.
    if (e.record && e.record->part > 1) continue;
    const std::string n = "archive " + std::to_string(e.number);
    char d = DriveOf(e);
    if (d != 0 && d != letter) continue;
    if (e.archiveMissing)
      faults.push_back(n + " (drive " + std::string(1, letter) + ":) is missing from the cartridge");
    if (e.record && e.index && !e.record->date.empty() &&
        (e.record->date != e.index->date || e.record->drive != e.index->drive ||
         e.record->modified != e.index->modified || e.record->set != e.index->set))
      faults.push_back(n + ": its record in the catalogue does not agree with its list of members");
    if (e.indexMissing)
      faults.push_back(n + ": its list of members is missing");
    else if (e.indexAltered)
      faults.push_back(n + ": its list of members is not the one recorded");
    else if (!e.index)
      faults.push_back(n + " has no readable list of members");
  }
  return faults;
}

// The changes found on disk: as many as a screen can show, and how many.
struct Changes {
  static constexpr size_t kKept = 100;
  std::vector<std::string> shown;
  uint64_t count = 0;
  void Add(std::string text) {
    ++count;
    if (shown.size() < kKept) shown.push_back(std::move(text));
  }
};

// One archive's reading from the medium, for its digest and for tar.
struct ArchiveRead {
  std::string tarArchive;  // what tar -d reads: the file, or "-" for a pipe
  ChildIo io;
  // A back-up that spans cartridges is read part after part, each
  // against the record its own cartridge keeps.
  std::unique_ptr<SpannedSource> spanned;
  std::unique_ptr<ArchiveSource> source;
  const ArchiveDigest* recorded = nullptr;
  bool digested = false;

  void Cancel() {
    if (source) source->Cancel();
    if (spanned) spanned->Cancel();
  }
};

// Members whose times the archive cannot hold, with the time the member
// list keeps for them.
using HeldTimes = std::map<std::string, std::string>;

std::string ChangeText(const std::string& name, const std::set<std::string>& why) {
  std::string text = name + ":";
  for (const auto& w : why) text += " " + w + ";";
  text.pop_back();
  return text;
}

// The complete back-ups of the drive that begin on the cartridge, in order.
std::vector<const Entry*> BackUpsOf(const Contents& contents, char letter) {
  std::vector<const Entry*> mine;
  for (const auto& e : contents.entries)
    if (e.index && e.index->drive == letter && e.index->complete) mine.push_back(&e);
  return mine;
}

class VerifyRun {
 public:
  explicit VerifyRun(Screen& s) : s_(s) {}
  int Run(const std::vector<std::string>& operands);

 private:
  int Fail(const std::string& reason, const std::vector<std::string>& notes) {
    return Terminated(s_, "Verify", reason, notes);
  }
  std::optional<int> Start(const std::vector<std::string>& operands);
  std::optional<int> ReadCartridge();
  int NoBackUpHere();
  std::optional<int> CheckArchives(const std::vector<const Entry*>& mine);
  int Verified(size_t archives);
  void ListChanges(int& row, const std::string& heading, const Changes& changes);
  std::vector<std::string> CheckArchive(const Entry& e, size_t k, size_t of);
  ArchiveRead OpenArchive(const Entry& e);
  HeldTimes NoteMembers(const Entry& e);
  TarOutcome CompareWithDisk(ArchiveRead& read, const HeldTimes& unheldTimes, MemberCheck& members,
                             Comparison& cmp, ArchiveFindings& found);
  void FileFindings(const Entry& e, ArchiveRead& read, ArchiveFindings& found);
  std::unique_ptr<ArchiveSource> StartReading(const std::string& archive,
                                              const std::optional<CatalogueEntry>& record, ChildIo& io,
                                              std::string& tarArchive);
  void SortDifferences(const Member* member, const Differences& differences, bool digested,
                       std::vector<Suspect>& suspects, std::vector<std::string>& faults);
  void Draw(const std::string& now);
  std::optional<int> Connect();
  std::vector<std::string> Compare(const std::string& tarArchive) const;

  Screen& s_;
  Target t_;
  DriveSpec drive_;
  std::unique_ptr<DriveLock> lock_;
  std::unique_ptr<Medium> medium_;
  Contents contents_;
  std::string dir_;
  Changes changed_;
  Changes changing_;  // members tar read while they changed
  uint64_t checkedMembers_ = 0, checkedBytes_ = 0, pendingBytes_ = 0;
  Clock::time_point start_ = Clock::now();
  std::unique_ptr<CancelKeys> keys_;
  bool cancelled_ = false;
  std::unique_ptr<RemoteLink> link_;    // a drive on another machine
  std::unique_ptr<TapePipe> fromTape_;  // its archive read from a tape device
  const std::thread::id screenThread_ = std::this_thread::get_id();
  std::mutex wantedMutex_;
  std::string wanted_;  // the tape cartridge the person is asked for, while it is awaited
};

// A drive on another machine is compared with by tar there, fed the
// archive over the connection.
std::optional<int> VerifyRun::Connect() {
  std::optional<zob::RemoteFolder> remote;
  try {
    remote = RemoteFolderOf(dir_);
  } catch (const BadInput& bad) {
    return Fail("Verification failed.", {bad.what()});
  }
  if (!remote) return std::nullopt;
  try {
    link_ = std::make_unique<RemoteLink>(*remote);
  } catch (const TapeError& e) {
    return Fail(std::string("Drive ") + t_.letter + ": on " + remote->host + " cannot be verified.",
                {e.what()});
  }
  return std::nullopt;
}

std::vector<std::string> VerifyRun::Compare(const std::string& tarArchive) const {
  if (!link_) return TarCompare(tarArchive, dir_);
  return link_->Command(TarCompare("-", link_->Folder().path));
}

void VerifyRun::Draw(const std::string& now) {
  double secs = std::chrono::duration<double>(Clock::now() - start_).count();
  s_.Figure(kRowBytes, "Bytes checked", WithCommas(checkedBytes_ + pendingBytes_) + " ");
  s_.Figure(kRowFiles, "Members checked", WithCommas(checkedMembers_));
  s_.Figure(kRowRate, "Rate",
            secs > 0.2 ? Rate(static_cast<double>(checkedBytes_ + pendingBytes_) / secs) : "-");
  s_.Figure(kRowLeft, "Changed on disk since the back-up", WithCommas(changed_.count));
  s_.Row(kRowNow, now.empty() ? std::string() : "  " + Shorten(now, 76));
  s_.Flush();
}

// What tar --compare found different for one member: a change on the disk
// since the back-up, or where the archive is damaged. A member whose bytes
// differ from the disk's (its size and time the same) is damage where the
// digest places damage, which is known once the archive has been read: it
// waits as a suspect. Without a digest, such a member was damaged on the
// cartridge. A directory's contents list is no file's bytes.
// tar compares a member's time to the nanosecond when the member has an
// extended header (extended attributes, ACLs, sparse data), but the back-up
// keeps whole seconds: a time that differs below the second alone is no
// change.
bool OnlyBelowTheSecond(const std::string& dir, const Member* member, const std::string& name,
                        const std::set<std::string>& why) {
  if (!member || why.size() != 1 || !why.count("Mod time differs") || member->mtime.size() < 19) return false;
  auto bare = [](std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
  };
  const std::string path = bare(MemberPath(*member));
  if (path != bare(name) && path != bare(UnquoteTarName(name))) return false;
  struct stat st {};
  if (::lstat(JoinDrivePath(dir, MemberPath(*member)).c_str(), &st) != 0) return false;
  std::tm tm{};
  char text[32];
  if (!::localtime_r(&st.st_mtim.tv_sec, &tm) || !std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm))
    return false;
  return member->mtime.compare(0, 19, text) == 0;
}

void VerifyRun::SortDifferences(const Member* member, const Differences& differences, bool digested,
                                std::vector<Suspect>& suspects, std::vector<std::string>& faults) {
  std::string dirName;
  if (member && IsDirectory(*member))
    dirName = member->name.size() > 1 && member->name.back() == '/'
                  ? member->name.substr(0, member->name.size() - 1)
                  : member->name;
  for (const auto& [name, why] : differences) {
    if (OnlyBelowTheSecond(dir_, member, name, why)) continue;
    const bool contents =
        why.count("Contents differ") && !(member && IsDirectory(*member) && name == dirName);
    const bool sameOnDisk = !why.count("Mod time differs") && !why.count("Size differs");
    if (contents && sameOnDisk && !digested) {
      faults.push_back("damaged contents in the archive: " + name);
    } else if (contents && sameOnDisk && member) {
      Member m = *member;
      m.name = name;
      suspects.push_back({std::move(m), ChangeText(name, why)});
    } else {
      changed_.Add(ChangeText(name, why));
    }
  }
}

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
  } else {
    read.source = StartReading(archive, e.record, read.io, read.tarArchive);
    read.digested = read.recorded && read.source;
  }
  return read;
}

// Members tar read while they changed: their copies may never have been
// on disk whole, which the comparison with the disk cannot tell.
// Members whose times the archive cannot hold: the member list's time is
// the one the disk is compared with.
HeldTimes VerifyRun::NoteMembers(const Entry& e) {
  HeldTimes unheldTimes;
  (void)ForEachMember(e, [&](const Member& m) {
    if (m.type == kUncertain) changing_.Add(m.name);
    if (TimeTarCannotHold(m.mtime)) unheldTimes.emplace(m.name, m.mtime);
    return true;
  });
  return unheldTimes;
}

// tar -d over the archive: each member's differences sorted into changes,
// damage and suspects, and tar's listing handed to the member check.
TarOutcome VerifyRun::CompareWithDisk(ArchiveRead& read, const HeldTimes& unheldTimes, MemberCheck& members,
                                      Comparison& cmp, ArchiveFindings& found) {
  cmp.onMember = [&](const Member* m, const Differences& d) {
    if (m) {
      members.TakeListed(*m);
      ++checkedMembers_;
    }
    auto unheld = m ? unheldTimes.find(m->name) : unheldTimes.end();
    if (unheld == unheldTimes.end())
      return SortDifferences(m, d, read.digested, found.suspects, found.damaged);
    Member withTime = *m;
    withTime.mtime = unheld->second;
    SortDifferences(&withTime, d, read.digested, found.suspects, found.damaged);
  };
  TarCallbacks cb;
  cb.outLine = [&](const std::string& l) { cmp.TakeOut(l); };
  cb.errLine = [&](const std::string& l) { cmp.TakeErr(l, read.tarArchive); };
  cb.tick = [&] {
    pendingBytes_ = cmp.bytes;
    std::string now = UnquoteTarName(cmp.lastName);
    {
      // A tape cartridge the person is asked for, while it is not there.
      std::lock_guard<std::mutex> lock(wantedMutex_);
      if (!wanted_.empty()) now = wanted_;
    }
    Draw(now);
  };
  TarOutcome tar = RunTarLoop(Compare(read.tarArchive), *keys_, cb, read.io);
  if (fromTape_) {
    if (std::string why = fromTape_->Finish(); !why.empty()) cmp.archiveErrors.push_back(why);
    fromTape_.reset();
  }
  if (link_ && tar.status > 2 && !tar.cancelled)
    if (std::string why = link_->WhyFailed(tar.status); !why.empty()) cmp.archiveErrors.push_back(why);
  cmp.Finish();
  checkedBytes_ += cmp.bytes;
  pendingBytes_ = 0;
  return tar;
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

// The faults of one archive; the changes on disk go to changed_. The
// archive is read once, by tar -d and the digest together.
std::vector<std::string> VerifyRun::CheckArchive(const Entry& e, size_t k, size_t of) {
  s_.Row(kRowStatus, "  Verifying archive " + std::to_string(e.number) + " (" + std::to_string(k + 1) +
                         " of " + std::to_string(of) + ", " +
                         (e.index->modified ? "modified files" : "full") + ", " + e.index->date +
                         ")  (Esc cancels)");
  ArchiveRead read = OpenArchive(e);
  const HeldTimes unheldTimes = NoteMembers(e);
  MemberStream written(e);
  MemberCheck members([&] { return written.Next(); });
  Comparison cmp;
  ArchiveFindings found;
  const TarOutcome tar = CompareWithDisk(read, unheldTimes, members, cmp, found);
  if (tar.cancelled) {
    read.Cancel();
    cancelled_ = true;
    return {};
  }
  FileFindings(e, read, found);
  if (!tar.startError.empty()) cmp.archiveErrors.push_back(tar.startError);
  found.listFaults = members.Finish();
  if (written.Damaged())
    found.listFaults.push_back("archive " + std::to_string(e.number) +
                               ": its list of members cannot be read to its end" +
                               DamageNote(written.Damage()));
  found.tarStatus = tar.status;
  found.archiveErrors = cmp.archiveErrors;
  found.diskProblems = !cmp.diskProblems.empty();
  ArchiveVerdict verdict = JudgeArchive(std::move(found));
  for (std::string& change : verdict.changes) changed_.Add(std::move(change));
  for (auto& p : cmp.diskProblems) changed_.Add(std::move(p));
  changed_.count += cmp.diskProblemsNotKept;
  return std::move(verdict.faults);
}

// Reads the command line and locks the drive; nothing when the
// verification may go on, else its exit status.
std::optional<int> VerifyRun::Start(const std::vector<std::string>& operands) {
  std::string reason = "Bad command line: ";
  try {
    if (operands.size() != 1) throw BadInput("verify takes a drive letter");
    t_ = DriveTarget(operands[0], false);
    reason = "The tape drive cannot be used: ";
    drive_ = ResolveDrive();
  } catch (const BadInput& bad) {
    Terminated(s_, "Verify", reason + bad.what(), {});
    std::cerr << "zob-tape: " << bad.what() << "\n";
    return kExitBadInput;
  }
  try {
    lock_ = std::make_unique<DriveLock>(drive_);
  } catch (const TapeError& e) {
    return RefusedForABusyDrive(s_, "Verify", e.what(), "verify again");
  }
  return std::nullopt;
}

int VerifyRun::Run(const std::vector<std::string>& operands) {
  if (auto end = Start(operands)) return *end;
  if (auto end = ReadCartridge()) return *end;
  const std::vector<const Entry*> mine = BackUpsOf(contents_, t_.letter);
  if (mine.empty()) return NoBackUpHere();
  dir_ = t_.dir.empty() ? mine.back()->index->dir : t_.dir;
  s_.Row(kRowTitle,
         std::string(" zob-tape   Verification of drive ") + t_.letter + ":  " + Shorten(dir_, 40));
  if (auto end = Connect()) return *end;
  if (auto end = CheckArchives(mine)) return *end;
  return Verified(mine.size());
}

// The cartridge's label and contents, read; a failure when there is none
// or its records are damaged.
std::optional<int> VerifyRun::ReadCartridge() {
  medium_ = OpenMedium(drive_);
  if (auto why = medium_->WhyNotReady(Access::Read))
    return Fail("No cartridge to verify.",
                {*why, "Insert the cartridge that was written, then verify again."});
  auto label = medium_->ReadLabel();
  s_.Row(kRowCartridge, " Cartridge " + Shorten(medium_->CartridgeName(), 40) + "  " +
                            (label ? SetName(label->set) : std::string("(no label)")));
  contents_ = medium_->ReadContents();
  std::vector<std::string> listFaults = ListFaults(contents_, t_.letter);
  if (!label && medium_->LabelDamaged())
    listFaults.insert(listFaults.begin(), "the label of the cartridge is damaged");
  if (!listFaults.empty()) return Fail("Verification failed: the cartridge is damaged.", listFaults);
  return std::nullopt;
}

// The drive has no back-up that begins on this cartridge: at most a later
// part of one.
int VerifyRun::NoBackUpHere() {
  for (const auto& e : contents_.entries)
    if (e.record && e.record->part > 1 && e.record->drive == t_.letter)
      return Fail(
          std::string("No back-up of drive ") + t_.letter + ": begins on this cartridge.",
          {"It holds part " + std::to_string(e.record->part) +
               " of one that begins on another cartridge of the set.",
           "Insert the set's first cartridge, then verify again: the verification reads every part."});
  return Fail(std::string("No back-up of drive ") + t_.letter + ": on this cartridge.",
              {"Insert the cartridge that holds it, then verify again."});
}

// Each archive in turn, Esc heard between them; the first that fails ends
// the verification.
std::optional<int> VerifyRun::CheckArchives(const std::vector<const Entry*>& mine) {
  keys_ = std::make_unique<CancelKeys>();
  for (size_t k = 0; k < mine.size(); ++k) {
    std::vector<std::string> faults = CheckArchive(*mine[k], k, mine.size());
    Draw({});
    if (cancelled_) return Terminated(s_, "Verify", "Cancelled by the user.", {}, Ending::Cancelled);
    if (!faults.empty()) {
      std::vector<std::string> why = {"Archive " + std::to_string(mine[k]->number) +
                                      " does not hold what was backed up:"};
      why.insert(why.end(), faults.begin(), faults.end());
      keys_.reset();
      return Fail("Verification failed: the archive is damaged.", why);
    }
  }
  keys_.reset();
  return std::nullopt;
}

// The verdict, and below it the members that changed: while they were
// backed up, then since.
int VerifyRun::Verified(size_t archives) {
  s_.Row(kRowStatus, "  Verified " + std::to_string(archives) + " archive" + (archives == 1 ? "" : "s") +
                         " of drive " + std::string(1, t_.letter) +
                         ": the cartridge holds what was backed up.");
  int row = kRowNotes;
  ListChanges(row, "  Read while it changed at the back-up (its copy may never have been whole):", changing_);
  ListChanges(row, "  Changed on disk since the back-up (this is no fault of the cartridge):", changed_);
  s_.MoveTo(kRowLast, 1);
  s_.Flush();
  return kExitDone;
}

// A heading and the changes under it, from row on, as many as the screen
// has rows for.
void VerifyRun::ListChanges(int& row, const std::string& heading, const Changes& changes) {
  if (changes.count == 0 || row >= kRowLast) return;
  s_.Row(row++, heading);
  for (const auto& c : changes.shown) {
    if (row >= kRowLast) break;
    s_.Row(row++, "    " + Shorten(c, 74));
  }
}

}  // namespace

int Verify(const std::vector<std::string>& operands) {
  Screen s;
  s.Clear();
  s.Row(kRowTitle, " zob-tape   Verification");
  s.Flush();
  try {
    return VerifyRun(s).Run(operands);
  } catch (const TapeError& e) {
    return Terminated(s, "Verify", "Verification failed.", {e.what()});
  }
}

}  // namespace zobtape
