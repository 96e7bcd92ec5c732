// zob-tape restore: brings archives back and then checks that everything
// asked for is on disk; what is not is named and the exit status is 1.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "tape/medium/archive_faults.h"
#include "tape/io/archive_reader.h"
#include "tape/io/archive_source.h"
#include "tape/io/checked_folder.h"
#include "tape/format/asked_name.h"
#include "tape/format/link_name.h"
#include "tape/medium/chain.h"
#include "tape/cmd/command_line.h"
#include "tape/cmd/commands.h"
#include "tape/cmd/drive_target.h"
#include "tape/format/folder_records.h"
#include "tape/format/error.h"
#include "tape/io/index_file.h"
#include "tape/medium/lock.h"
#include "tape/io/member_lookup.h"
#include "tape/medium/medium.h"
#include "tape/medium/spanned_archive.h"
#include "tape/io/member_damage.h"
#include "tape/io/process.h"
#include "tape/cmd/report.h"
#include "tape/io/good_blocks.h"
#include "tape/io/place_while_tar_runs.h"
#include "tape/io/restore_stage.h"
#include "tape/io/tar_progress.h"
#include "tape/io/straight_restore.h"
#include "tape/format/base_record.h"
#include "tape/format/fields.h"
#include "tape/format/index.h"
#include "tape/format/label.h"
#include "tape/format/listing.h"
#include "tape/format/member_extent.h"
#include "tape/format/tar_names.h"
#include "tape/io/tar_args.h"
#include "tape/io/remote_link.h"

namespace fs = std::filesystem;

namespace zobtape {
namespace {

char DriveOf(const Entry& e) {
  if (e.index) return e.index->drive;
  if (e.record) return e.record->drive;
  return 0;
}

bool Complete(const Entry& e) { return !e.index || e.index->complete; }

// The members of an archive whose index is lost, from the archive itself.
// This list is held in memory (the archive's own listing is all there is),
// and its members have no recorded places: they are restored by reading
// the archive whole.
std::optional<Index> RebuildIndex(const std::string& archive, char drive) {
  Result r = RunToEnd(TarList(archive));
  if (r.status != 0) return std::nullopt;
  Index x;
  x.drive = drive;
  for (auto line : SplitLines(r.out))
    if (auto m = ParseListingLine(line)) x.members.push_back(std::move(*m));
  if (x.members.empty()) return std::nullopt;
  return x;
}

// Which full back-up was last restored into a folder, so that a modified
// back-up is not laid over another one than it builds on.
std::string RestoredPath(const DriveSpec& drive, const std::string& target) {
  return drive.stateDir + "/restored-" + Sha256Hex(Canonical(target)).substr(0, 16);
}

std::string Identity(const std::string& cartridgeId, const std::string& date) {
  return cartridgeId + " " + date;
}

// What the back-ups restored into a folder hold, one quoted path a line:
// a modified back-up laid over them removes only what they held.
std::string ChainPath(const DriveSpec& drive, const std::string& target) {
  return RestoredPath(drive, target) + ".members";
}
using PathSet = std::unordered_set<std::string>;

std::optional<PathSet> ReadChain(const DriveSpec& drive, const std::string& target) {
  auto text = ReadFile(ChainPath(drive, target));
  if (!text) return std::nullopt;
  PathSet paths;
  for (auto line : SplitLines(*text))
    if (!line.empty()) paths.insert(UnquoteTarName(line));
  return paths;
}

std::string PathOf(const Member& m) { return WithoutTrailingSlashes(MemberPath(m)); }

// Removes leaf (below parent, shown as path) without following a link;
// of a folder only what wanted says, and the folder itself once empty.
size_t RemoveBeneath(int parent, const std::string& leaf, const std::string& path,
                     const std::function<bool(const std::string&)>& wanted) {
  struct stat st {};
  if (::fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(parent, leaf.c_str(), 0) == 0 ? 1 : 0;
  size_t removed = 0;
  zob::UniqueFd fd(::openat(parent, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return 0;
  if (DIR* d = ::fdopendir(fd.Get())) {
    (void)fd.Release();  // the stream's now, closed with it
    std::vector<std::string> names;
    while (dirent* de = ::readdir(d)) {
      std::string name = de->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    for (const std::string& name : names)
      if (wanted(path + "/" + name)) removed += RemoveBeneath(::dirfd(d), name, path + "/" + name, wanted);
    ::closedir(d);
  }
  if (::unlinkat(parent, leaf.c_str(), AT_REMOVEDIR) == 0) ++removed;
  return removed;
}

// The names in an open folder.
std::vector<std::string> NamesIn(int folder) {
  std::vector<std::string> names;
  zob::UniqueFd fd(::dup(folder));
  if (!fd) return names;
  DIR* d = ::fdopendir(fd.Get());
  if (!d) return names;
  (void)fd.Release();  // the stream's now, closed with it
  ::rewinddir(d);
  while (dirent* de = ::readdir(d)) {
    std::string name = de->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  return names;
}

// "archive 1", or "archives 3 and 1 (drive C:), 2 (drive D:)".
std::string DescribePlaces(const std::vector<std::pair<char, int>>& places, bool drives) {
  std::string out = places.size() == 1 ? "archive " : "archives ";
  for (size_t i = 0; i < places.size(); ++i) {
    const bool first = i == 0 || places[i - 1].first != places[i].first;
    const bool last = i + 1 == places.size() || places[i + 1].first != places[i].first;
    out += (first ? (i == 0 ? "" : ", ") : " and ") + std::to_string(places[i].second);
    if (last && drives) out += std::string(" (drive ") + places[i].first + ":)";
  }
  return out;
}

// Up to this many names are each looked up in the index file on their own
// (one search of its text each); more are matched in one reading of it.
constexpr size_t kNamesLookedUp = 4;

class RestoreRun {
 public:
  RestoreRun(const DriveSpec& drive, Medium& medium, RestoreRequest rq)
      : drive_(drive), medium_(medium), rq_(std::move(rq)) {}
  int Run();
  // Restores what was asked for and returns the number of problems met.
  int Restore();
  // The names asked for are members' names as list shows them, many of
  // them: each is looked up by its name alone.
  void ExactNames() { exact_ = true; }

 private:
  // What a restore of an archive brings back: everything (no names), or
  // what the names asked for select.
  struct Selection {
    std::vector<AskedName> asked;  // those found in the archive
    std::vector<std::string> TarNames() const;
    // The members read from their places, when every name selects one.
    std::vector<Member> Straight() const;
    bool Wants(const Member& m) const;
  };
  std::map<char, Entry*> Choose(Contents& c);
  void RestoreOne(char letter, Entry& e, size_t drives);
  void RestoreToFarSide(char letter, const Entry& e, const std::string& url);
  bool HaveIndex(Entry& e, const std::string& archive, char letter);
  std::optional<std::string> TargetOf(char letter, const Index& index, size_t drives);
  // What tar did, and the damage reading the archive found.
  struct Extraction {
    Result tar;
    Damage damage;
  };
  Extraction ExtractFromFile(const Entry& e, const std::string& archive,
                             const std::vector<std::string>& argv);
  Extraction Extract(const Entry& e, const std::string& archive, const std::string& into,
                     const std::vector<std::string>& names);
  std::optional<FolderRecords> ReadFolderRecords(const Entry& e, std::string& archive);
  void ReportReading(const std::vector<std::string>& faults, const std::vector<std::string>& notes);
  std::optional<Selection> Select(const Entry& e);
  bool RestoreStraight(const Entry& e, std::string& archive, const std::string& target, const Selection& sel);
  void RestoreWhole(const Entry& e, std::string& archive, const std::string& target, const Selection& sel);
  size_t PlaceMembers(const Entry& e, RestoreStage& stage, const Selection& sel, const Damage& damage,
                      const EarlyPlacement& early);
  bool PlacesWhileTarRuns(const Entry& e) const;
  Extraction ExtractPlacing(const Entry& e, const std::string& archive, RestoreStage& stage,
                            const Selection& sel, EarlyPlacement& early);
  void NameDamaged(RestoreStage& stage, const Member& m);
  // Into a folder of its own (--to) owners and modes are the user's and
  // device files are left out, unless asked for.
  bool KeepsOwners() const { return rq_.to.empty() || rq_.keepOwners; }
  bool RefusedDevice(const Member& m) {
    if (rq_.to.empty() || rq_.devices || (m.type != 'c' && m.type != 'b')) return false;
    Problem(m.name + ": a device file, not made in another folder than the drive's (give --devices)");
    return true;
  }
  void PlaceChanging(RestoreStage& stage, const Member& m, const Damage& damage);
  void ApplyRenames(Beneath& target, const FolderRecords& records);
  void RemoveDeleted(RestoreStage& stage, const FolderRecords& records, const std::string& target);
  void Problem(const std::string& text) {
    std::fprintf(stderr, "zob-tape: %s\n", Printable(text).c_str());
    ++problems_;
  }

  struct Elsewhere;
  void FollowChain(char letter, Entry& e, std::string& archive, const std::string& target,
                   const std::optional<Selection>& sel);
  void FromFolders(char letter, Entry& e, const Chain& chain, ArchivePlace place,
                   const std::vector<std::string>& folders, const std::string& target);
  void FromOtherCartridge(const Elsewhere& x);
  int FromFull(Medium& medium, char letter, int archive, const std::vector<std::string>& names,
               const std::string& target, bool exact);
  void ReportNamesNotFound();
  bool BuildsOnWhatIsThere(const Entry& e, const std::string& target);
  void NoteRestoredFull(const Entry& e, const std::string& target);
  void NoteChainGrows(const Entry& e, const std::string& target);

  DriveSpec drive_;
  Medium& medium_;
  RestoreRequest rq_;
  std::string cartridgeId_;
  Contents contents_;
  size_t drives_ = 0;
  int problems_ = 0;
  // Names asked for: those not in the archive just read, to be looked for
  // in the back-ups it builds on; where each was looked for in vain; those
  // found (or whose fault was told).
  std::vector<AskedName> notHere_;
  std::map<std::string, std::vector<std::pair<char, int>>> lookedIn_;  // drive, archive
  std::set<std::string> settled_;
  // Names unchanged since a full back-up on another cartridge.
  struct Elsewhere {
    char letter;
    BaseRecord base;
    std::vector<std::string> names;
    std::string target;
    // Folders asked for: their files the modified back-up keeps unchanged.
    std::vector<std::string> folders;
    std::optional<DumpDirs> dirs;
  };
  bool exact_ = false;
  std::vector<Elsewhere> elsewhere_;
};

std::vector<std::string> RestoreRun::Selection::TarNames() const {
  std::vector<std::string> names;
  // tar takes each name once: one given twice is "not found" the second time.
  std::set<std::string> given;
  for (const AskedName& a : asked)
    for (const std::string* name : {&a.tarName, &a.dataFrom})
      if (!name->empty() && given.insert(*name).second) names.push_back(*name);
  return names;
}

std::vector<Member> RestoreRun::Selection::Straight() const {
  std::vector<Member> members;
  for (const AskedName& a : asked) {
    if (!a.only) return {};
    members.push_back(*a.only);
  }
  return members;
}

bool RestoreRun::Selection::Wants(const Member& m) const {
  if (asked.empty()) return true;
  const std::string path = WithoutTrailingSlashes(MemberPath(m));
  for (const AskedName& a : asked)
    if (Selects(a, m, path)) return true;
  return false;
}

// The latest complete archive of each drive, or the one asked for. The
// latest one missing is a fault, not a reason to bring back an older copy.
std::map<char, Entry*> RestoreRun::Choose(Contents& c) {
  std::map<char, Entry*> chosen;
  for (auto& e : c.entries) {
    if (rq_.archive && e.number != rq_.archive) continue;
    char d = DriveOf(e);
    if (d == 0) {
      if (rq_.archive)
        throw TapeError("archive " + std::to_string(e.number) + " has no readable list of members");
      Problem("archive " + std::to_string(e.number) + " has no readable list of members: it is not restored");
      continue;
    }
    if (rq_.drive && d != *rq_.drive) continue;
    if (!Complete(e)) continue;
    chosen[d] = &e;
  }
  if (rq_.archive && chosen.empty())
    throw BadInput("no archive " + std::to_string(rq_.archive) + " on this cartridge");
  return chosen;
}

// The folder an archive goes into: --to (with a folder per drive when
// there are several), else the drive's directory; nothing when there is
// none.
std::optional<std::string> RestoreRun::TargetOf(char letter, const Index& index, size_t drives) {
  std::string target = rq_.to;
  if (!target.empty()) return drives > 1 ? target + "/" + letter : target;
  target = DriveDirFromEnv(letter);
  if (target.empty()) target = index.dir;
  if (target.empty()) {
    Problem(std::string("drive ") + letter + ": has no directory to restore into (set ZOB_DRIVE_" + letter +
            " or give --to)");
    return std::nullopt;
  }
  return target;
}

// The digest the catalogue recorded for an entry's archive, if any.
const ArchiveDigest* RecordedDigest(const Entry& e) {
  return e.record && e.record->digest ? &*e.record->digest : nullptr;
}

// tar run with argv over an archive file read once through a pipe (its
// bytes hashed on the way, decompressed when compressed): what tar did, what
// reading found, and the damage that makes.
struct PipedTar {
  Result tar;
  std::vector<std::string> faults;  // reading and digest faults
  std::vector<std::string> notes;   // bytes after the end, not read
  Damage damage;
};
// Tape cartridges that no changer loads are asked of the person at the
// terminal, if any, on a line of their own.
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
// How tar is run over the archive's bytes (io: its standard input).
using TarRunner = std::function<Result(const std::vector<std::string>& argv, const ChildIo& io)>;
struct TarOver {
  TarRunner run = [](const std::vector<std::string>& argv, const ChildIo& io) { return RunToEnd(argv, io); };
  std::function<void(uint64_t block, const std::string& hex)> blockHashed;  // SourceOptions
  // Told before the reading starts whether the archive is compressed, and in what frames.
  std::function<void(bool compressed, const std::vector<FrameSizes>& frames)> reading;
};
PipedTar TarOverArchive(const DriveSpec& drive, const Entry& e, const std::string& archive,
                        const std::vector<std::string>& argv, const TarOver& how = {}) {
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

// Whether members may be moved into place while tar runs: an archive file
// read through a pipe whose digest blocks are recorded.
bool RestoreRun::PlacesWhileTarRuns(const Entry& e) const {
  const ArchiveDigest* d = RecordedDigest(e);
  return medium_.HoldsFiles() && !Spans(e) && d && !d->blocks.empty();
}

// What the placing needs to know of an archive's member list.
ListFacts FactsOf(const Entry& e) {
  ListFacts facts;
  (void)ForEachMember(e, [&](const Member& m) {
    facts.Add(m);
    return true;
  });
  return facts;
}

// The archive extracted into the stage while what tar is done with is
// moved into place (PlaceWhileTarRuns).
RestoreRun::Extraction RestoreRun::ExtractPlacing(const Entry& e, const std::string& archive,
                                                  RestoreStage& stage, const Selection& sel,
                                                  EarlyPlacement& early) {
  GoodBlocks good(*RecordedDigest(e));
  std::vector<std::string> argv = TarExtract("-", stage.Path(), sel.TarNames(), false, KeepsOwners());
  argv.insert(argv.begin() + 2, "--verbose");
  TarOver how;
  how.blockHashed = [&](uint64_t block, const std::string& hex) { good.Hashed(block, hex); };
  how.reading = [&](bool compressed, const std::vector<FrameSizes>& frames) {
    if (compressed) good.Compressed(frames);
  };
  how.run = [&](const std::vector<std::string>& args, const ChildIo& io) {
    TarProgress tar(args, io);
    stage.TarRuns();
    PlaceWhileTarRuns placer(stage, tar, good, FactsOf(e));
    (void)ForEachMember(e, [&](const Member& m) { return placer.Take(m); });
    placer.ListEnded();
    Result r = tar.Finish();
    stage.TarEnded();
    early = placer.TarEnded();
    return r;
  };
  PipedTar run = TarOverArchive(drive_, e, archive, argv, how);
  ReportReading(run.faults, run.notes);
  return Extraction{std::move(run.tar), std::move(run.damage)};
}

RestoreRun::Extraction RestoreRun::Extract(const Entry& e, const std::string& archive,
                                           const std::string& into, const std::vector<std::string>& names) {
  if (medium_.HoldsFiles() || Spans(e))
    return ExtractFromFile(e, archive, TarExtract("-", into, names, false, KeepsOwners()));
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

// The names asked for, each with the first member it selects: a file
// listed by the very name is looked up in the index file as text, other
// names are matched against the members read one by one, only as far as
// the last of them; nothing when no name asked for is in the archive.
std::optional<RestoreRun::Selection> RestoreRun::Select(const Entry& e) {
  Selection sel;
  if (rq_.names.empty()) return sel;
  std::vector<AskedName> asked;
  for (const auto& name : rq_.names) asked.push_back(Asking(name));
  size_t open = asked.size();
  std::unordered_map<std::string, size_t> byName;
  if (exact_)
    for (size_t i = 0; i < asked.size(); ++i) byName.emplace(asked[i].name, i);
  if (!e.indexFile.empty() && asked.size() <= kNamesLookedUp)
    for (AskedName& a : asked)
      if (auto m = FindListedMember(e.indexFile, a.name); m && !IsDirectory(*m)) {
        NoteFound(a, *m, WithoutTrailingSlashes(MemberPath(*m)));
        --open;
      }
  std::string damage;
  const bool read = open == 0 || ForEachMember(
                                     e,
                                     [&](const Member& m) {
                                       const std::string path = WithoutTrailingSlashes(MemberPath(m));
                                       if (exact_) {
                                         auto it = byName.find(m.name);
                                         if (it != byName.end() && !asked[it->second].found) {
                                           NoteFound(asked[it->second], m, path);
                                           --open;
                                         }
                                         return open > 0;
                                       }
                                       for (AskedName& a : asked)
                                         if (!a.found && Selects(a, m, path)) {
                                           NoteFound(a, m, path);
                                           --open;
                                         }
                                       return open > 0;
                                     },
                                     &damage);
  const std::string n = "archive " + std::to_string(e.number);
  if (!read)
    Problem(n + ": its list of members is damaged" + DamageNote(damage) +
            "; what it lists after the damage is not found");
  for (AskedName& a : asked) {
    if (a.found) {
      if (!exact_)
        std::printf("%s from %s\n", Printable(a.name).c_str(), Printable(DescribeArchive(e)).c_str());
      settled_.insert(a.name);
      sel.asked.push_back(std::move(a));
    } else {
      lookedIn_[a.name].emplace_back(DriveOf(e), e.number);
      notHere_.push_back(std::move(a));
    }
  }
  if (sel.asked.empty()) return std::nullopt;
  if (exact_)
    std::printf("%zu unchanged file%s of the folders asked for from %s\n", sel.asked.size(),
                sel.asked.size() == 1 ? "" : "s", Printable(DescribeArchive(e)).c_str());
  return sel;
}

// The archive's list of members, rebuilt from the archive when it is lost.
bool RestoreRun::HaveIndex(Entry& e, const std::string& archive, char letter) {
  if (e.index) return true;
  std::printf("The list of members of archive %d is lost: rebuilding it from the archive.\n", e.number);
  e.index = RebuildIndex(archive, letter);
  if (e.index && e.record) {  // what the catalogue recorded of it
    e.index->date = e.record->date;
    e.index->modified = e.record->modified;
    e.index->set = e.record->set;
  }
  if (e.index && e.index->date.empty()) e.index->date = "a date not known";
  if (e.index) return true;
  Problem("archive " + std::to_string(e.number) +
          " cannot be read to rebuild its list of members: nothing of it is restored");
  return false;
}

void RestoreRun::RestoreOne(char letter, Entry& e, size_t drives) {
  const std::string n = "archive " + std::to_string(e.number);
  if (e.archiveMissing) {
    Problem(n + " (the latest back-up of drive " + std::string(1, letter) +
            ":) is missing from the cartridge: nothing of it is restored; an older one can be asked for "
            "with --archive");
    return;
  }
  if (e.record && e.record->part > 1) {
    Problem(
        n + " is part " + std::to_string(e.record->part) + " of a back-up of drive " +
        std::string(1, letter) +
        ": that begins on another cartridge of the set: insert the set's first cartridge and restore again "
        "(it names the others it needs)");
    return;
  }
  std::string archive = medium_.PrepareRead(e);
  if (!HaveIndex(e, archive, letter)) return;
  auto target = TargetOf(letter, *e.index, drives);
  if (!target) return;
  if (zob::IsRemoteUrl(*target)) return RestoreToFarSide(letter, e, *target);
  std::error_code ec;
  fs::create_directories(*target, ec);
  if (ec) throw TapeError("cannot create " + *target + ": " + ec.message());
  std::printf("Restoring archive %d (drive %c:, %s back-up of %s) into %s\n", e.number, letter,
              e.index->modified ? "modified files" : "full", Printable(e.index->date).c_str(),
              Printable(*target).c_str());
  std::fflush(stdout);
  // Names asked for come from the chain of back-ups, not from one
  // archive laid over what is there.
  if (rq_.names.empty() && !BuildsOnWhatIsThere(e, *target)) return;
  auto sel = Select(e);
  // Many files are read in one pass over the archive, not each on its own.
  if (sel && ((exact_ && sel->asked.size() > kNamesLookedUp) || !RestoreStraight(e, archive, *target, *sel)))
    RestoreWhole(e, archive, *target, *sel);
  FollowChain(letter, e, archive, *target, sel);
}

// A drive on another machine: the archive restored here first, into a
// private folder of the state folder (as into a folder of its own, but
// with the owners, modes and device files a restore into the drive keeps),
// with every check of a restore; then what that holds is sent to tar on
// the far side. Nothing there is removed: a modified back-up brings its
// files alone, laid over what the folder holds.
void RestoreRun::RestoreToFarSide(char letter, const Entry& e, const std::string& url) {
  const std::string n = "archive " + std::to_string(e.number);
  std::optional<RemoteLink> link;
  try {
    link.emplace(*RemoteFolderOf(url));
  } catch (const std::exception& err) {
    Problem(n + " is not restored: " + err.what());
    return;
  }
  MakeStateFolder(drive_);
  std::string stage = drive_.stateDir + "/far-restore-XXXXXX";
  if (!::mkdtemp(stage.data()))
    throw TapeError(zob::ErrnoMessage("cannot make a folder in " + drive_.stateDir));
  std::printf("Restoring archive %d (drive %c:) onto %s, through %s\n", e.number, letter,
              Printable(url).c_str(), Printable(stage).c_str());
  std::fflush(stdout);
  RestoreRequest rq = rq_;
  rq.drive = letter;
  rq.archive = e.number;
  rq.to = stage;
  rq.keepOwners = rq.devices = true;
  rq.force = true;  // the far side holds what it builds on, not the stage
  RestoreRun here(drive_, medium_, std::move(rq));
  if (exact_) here.ExactNames();
  problems_ += here.Restore();
  try {
    // Names asked for bring their files alone: the folders on their way
    // were made here to hold them, and say nothing of those there.
    link->SendTree(stage, !rq_.names.empty());
  } catch (const TapeError& err) {
    Problem(n + " is not restored on the far side: " + err.what());
  }
  std::error_code ec;
  fs::remove_all(stage, ec);
}

// The names a modified back-up does not hold: from the full back-up it
// builds on when they are unchanged since, not at all when they were gone
// before it (saying where an older copy is). Folders asked for get the
// files of the full back-up that the modified one keeps unchanged.
void RestoreRun::FollowChain(char letter, Entry& e, std::string& archive, const std::string& target,
                             const std::optional<Selection>& sel) {
  std::vector<AskedName> names = std::move(notHere_);
  notHere_.clear();
  std::vector<std::string> folders;
  if (sel)
    for (const AskedName& a : sel->asked)
      if (!a.only) folders.push_back(a.path);
  if (names.empty() && folders.empty()) return;
  const Chain chain = ChainOf(contents_, e, cartridgeId_);
  if (!chain.Modified() || (!chain.full && !chain.elsewhere)) return;
  ArchivePlace place;
  place.device = drive_.kind == DriveSpec::Device;
  if (e.record && medium_.HoldsFiles()) {
    place.digest = e.record->digest;
    place.compressed = e.record->compression == Compression::Zstd;
  }
  // A modified back-up that spans cartridges: its folders' records are read
  // across its parts.
  if (Spans(e) && medium_.HoldsFiles()) try {
      place = SpannedPlace(drive_, e, archive);
    } catch (const TapeError& err) {
      Problem(std::string(err.what()) + ": what archive " + std::to_string(e.number) +
              " does not hold is not looked for in the back-ups it builds on");
      return;
    }
  std::vector<std::string> unchanged;
  for (const AskedName& a : names) {
    if (place.device) archive = medium_.PrepareRead(e);
    place.path = archive;
    const TreeState state = StateInTree(e, place, a.path, a.name);
    if (state.kind == TreeState::Unchanged) {
      unchanged.push_back(a.name);
      continue;
    }
    if (state.kind == TreeState::Unknown) {
      settled_.insert(a.name);
      Problem("cannot tell whether " + a.name + " is in the tree of archive " + std::to_string(e.number) +
              " (" + state.why +
              "): it is not restored; give --archive with an older back-up to restore its copy there");
      continue;
    }
    const OlderCopyPlace older = OlderCopy(contents_, chain, a.name);
    if (older.text.empty()) {  // in no back-up of the chain
      if (chain.full) lookedIn_[a.name].emplace_back(letter, chain.full->number);
      continue;
    }
    settled_.insert(a.name);
    Problem(a.name + " was deleted before archive " + std::to_string(e.number) + " (" + KindOf(e) + ")" +
            (older.known ? "" : ", or never backed up") + ": it is not restored; " + older.text);
  }
  for (const auto& n : unchanged) settled_.insert(n);
  if (!unchanged.empty()) {
    if (chain.full)
      problems_ += FromFull(medium_, letter, chain.full->number, unchanged, target, false);
    else
      elsewhere_.push_back({letter, *chain.elsewhere, unchanged, target, {}, std::nullopt});
  }
  if (!folders.empty()) {
    if (place.device) archive = medium_.PrepareRead(e);
    place.path = archive;
    FromFolders(letter, e, chain, place, folders, target);
  }
}

// The files of the folders asked for that the modified back-up e keeps
// unchanged since its full back-up, read from that one.
void RestoreRun::FromFolders(char letter, Entry& e, const Chain& chain, ArchivePlace place,
                             const std::vector<std::string>& folders, const std::string& target) {
  uint64_t directories = 0;
  ForEachMember(e, [&](const Member& m) {
    directories += IsDirectory(m) ? 1 : 0;
    return true;
  });
  std::string why;
  std::optional<DumpDirs> dirs = ReadDumpDirs(place, directories, why);
  if (!dirs) {
    Problem("the files of " + ListOfNames(folders) + " unchanged since the full back-up archive " +
            std::to_string(e.number) + " builds on are not restored: its folders cannot be read (" + why +
            ")");
    return;
  }
  if (!chain.full) {
    elsewhere_.push_back({letter, *chain.elsewhere, {}, target, folders, std::move(dirs)});
    return;
  }
  const std::vector<std::string> files = UnchangedUnder(*chain.full, *dirs, folders);
  if (!files.empty()) problems_ += FromFull(medium_, letter, chain.full->number, files, target, true);
}

// Names restored from a full back-up of the chain, archive of medium.
int RestoreRun::FromFull(Medium& medium, char letter, int archive, const std::vector<std::string>& names,
                         const std::string& target, bool exact) {
  RestoreRequest rq;
  rq.drive = letter;
  rq.archive = archive;
  rq.names = names;
  rq.to = target;
  RestoreRun run(drive_, medium, rq);
  if (exact) run.ExactNames();
  return run.Restore();
}

// What the full back-up on another cartridge is needed for: restored from
// it when the changer can load it, else the cartridge to insert is named.
void RestoreRun::FromOtherCartridge(const Elsewhere& x) {
  const BaseRecord& base = x.base;
  std::string what;
  if (!x.names.empty())
    what = ListOfNames(x.names) + (x.names.size() == 1 ? " is" : " are") + " unchanged since " +
           DescribeBase(base);
  else
    what = "the files of " + ListOfNames(x.folders) + " unchanged since " + DescribeBase(base) + " are there";
  if (!ChangerWanted() || drive_.kind != DriveSpec::Directory) {
    Problem("insert cartridge " + base.cartridge + " (" + SetName(base.set) + ") and restore again: " + what);
    return;
  }
  const std::string name = CartridgeHolding(drive_.path, base);
  if (name.empty()) {
    Problem("the cartridge of " + DescribeBase(base) + " is not in the changer: " + what);
    return;
  }
  InsertCartridge(drive_.path, name);
  std::printf("Cartridge %s loaded by the changer: %s.\n", Printable(name).c_str(), Printable(what).c_str());
  std::fflush(stdout);
  auto other = OpenMedium(drive_);
  if (auto why = other->WhyNotReady(Access::Read)) {
    Problem("cartridge " + name + " cannot be read: " + *why);
    return;
  }
  auto label = other->ReadLabel();
  Contents c = other->ReadContents();
  Entry* full = label && label->id == base.cartridgeId ? FindFull(c, x.letter, base) : nullptr;
  if (!full) {
    Problem("cartridge " + name + " no longer holds " + DescribeBase(base) + ": " + what);
    return;
  }
  if (!x.names.empty()) problems_ += FromFull(*other, x.letter, full->number, x.names, x.target, false);
  if (x.dirs) {
    const std::vector<std::string> files = UnchangedUnder(*full, *x.dirs, x.folders);
    if (!files.empty()) problems_ += FromFull(*other, x.letter, full->number, files, x.target, true);
  }
}

// A name looked for in vain in every archive it could be in.
void RestoreRun::ReportNamesNotFound() {
  for (const auto& name : rq_.names) {
    auto it = lookedIn_.find(name);
    if (settled_.count(name) || it == lookedIn_.end()) continue;
    Problem("not in " + DescribePlaces(it->second, drives_ > 1) + ": " + name);
  }
}

// Each member asked for read from its place alone, when every name
// selects one member; false when the archive is to be read whole instead
// (before anything was extracted, or to go over what was).
bool RestoreRun::RestoreStraight(const Entry& e, std::string& archive, const std::string& target,
                                 const Selection& sel) {
  const std::vector<Member> members = sel.Straight();
  if (members.empty()) return false;
  // A tape of another machine is read through tar's protocol alone.
  if (drive_.remote) return false;
  const std::string n = "archive " + std::to_string(e.number);
  for (const Member& m : members)
    if (auto why = WhyNotStraight(m)) {
      std::printf("Note: %s is not read from its place in %s: %s; the whole archive is read.\n",
                  Printable(m.name).c_str(), n.c_str(), Printable(*why).c_str());
      return false;
    }
  ArchivePlace place;
  place.device = drive_.kind == DriveSpec::Device;
  if (e.record && medium_.HoldsFiles()) {
    place.digest = e.record->digest;
    place.compressed = e.record->compression == Compression::Zstd;
  }
  size_t done = 0;
  RestoreStage stage(target);
  if (!KeepsOwners()) stage.DropSetIds();
  for (const Member& m : members) {
    place.path = archive;
    ArchivePlace here = place;
    Member at = m;
    if (Spans(e)) {
      // Read from the cartridges that hold it alone: one at its place in
      // its part, or the parts it goes on over read in turn.
      std::optional<ArchivePart> part = PartHolding(*e.index, m);
      try {
        if (place.device && !part) {
          // On tape: the cartridges it goes on over loaded in turn.
          const std::vector<ArchivePart> holding = PartsOfMember(*e.index, m);
          for (const ArchivePart& p : holding)
            here.parts.push_back({drive_.path, {}, false, p.tarStart, p.tarBytes});
          here.tapePart = [this, &e, holding](size_t i) {
            return TapeAtPart(drive_, e, holding[i], AskAtTheTerminal());
          };
        } else if (place.device) {
          // On tape: its cartridge loaded and positioned at its part.
          here.path = TapeAtPart(drive_, e, *part, AskAtTheTerminal());
          at.block -= part->tarStart / kTarBlock;
        } else if (part) {
          const ArchiveFile file = FilesOfParts(drive_, e, archive, {*part}).front();
          here.path = file.path;
          here.digest = file.entry.record->digest;
          here.compressed = file.entry.record->compression == Compression::Zstd;
          at.block -= part->tarStart / kTarBlock;
        } else {
          here = PlaceOfParts(drive_, e, archive, PartsOfMember(*e.index, m));
        }
      } catch (const TapeError& err) {
        Problem(std::string(err.what()) + ": " + m.name + " is not restored");
        continue;
      }
    }
    // Fed the member's bytes alone, whose headers were checked to name it,
    // tar is given no name: what it reads is all there is.
    StraightRestore s =
        zobtape::RestoreStraight(here, at, TarExtract("-", stage.Path(), {}, false, KeepsOwners()));
    if (!s.done) {
      std::printf("Note: %s is not read from its place in %s: %s; the whole archive is read.\n",
                  Printable(m.name).c_str(), n.c_str(), Printable(s.why).c_str());
      if (place.device) archive = medium_.PrepareRead(e);
      return false;
    }
    if (!s.tar.err.empty()) std::fputs(s.tar.err.c_str(), stderr);
    for (const auto& p : s.problems) Problem(n + ": " + p);
    if (RefusedDevice(m)) continue;
    if (!s.problems.empty())
      NameDamaged(stage, m);
    else if (!stage.Holds(m))
      Problem("not restored from " + n + ": " + m.name);
    else if (auto why = stage.Place(m))
      Problem(m.name + ": not restored: " + *why);
    else if (s.tar.status != 0)
      Problem("tar ended with exit status " + std::to_string(s.tar.status) + " restoring " + n);
    // The next member is read from the start of the archive's file again
    // (on the set's first cartridge).
    if (place.device && Spans(e)) {
      try {
        archive = TapeAtPart(drive_, e, e.index->parts.front(), AskAtTheTerminal());
      } catch (const TapeError& err) {
        Problem(err.what());
        return true;
      }
    } else if (place.device && ++done < members.size()) {
      archive = medium_.PrepareRead(e);
    }
  }
  return true;
}

// The archive (or what the names select) extracted into a stage inside
// the target; what the damage found on the way does not touch is then
// moved into place. A modified back-up's folders are renamed as its
// records say, and what they no longer held removed as far as allowed.
void RestoreRun::RestoreWhole(const Entry& e, std::string& archive, const std::string& target,
                              const Selection& sel) {
  const std::string n = "archive " + std::to_string(e.number);
  const bool incremental = e.index->modified && rq_.names.empty();
  std::optional<FolderRecords> records;
  if (incremental) records = ReadFolderRecords(e, archive);
  RestoreStage stage(target);
  if (!KeepsOwners()) stage.DropSetIds();
  EarlyPlacement early;
  const Extraction x = !records && sel.asked.empty() && PlacesWhileTarRuns(e)
                           ? ExtractPlacing(e, archive, stage, sel, early)
                           : Extract(e, archive, stage.Path(), sel.TarNames());
  if (!x.tar.err.empty()) std::fputs(x.tar.err.c_str(), stderr);
  if (records) ApplyRenames(stage.Target(), *records);
  const size_t left = PlaceMembers(e, stage, sel, x.damage, early);
  stage.FinishFolders();
  if (records) RemoveDeleted(stage, *records, target);
  if (x.tar.status != 0 && left == 0)
    Problem("tar ended with exit status " + std::to_string(x.tar.status) + " restoring " + n);
  if (x.tar.status != 0 || left != 0 || !rq_.names.empty()) return;
  if (!e.index->modified)
    NoteRestoredFull(e, target);
  else
    NoteChainGrows(e, target);
}

// Each member asked for moved from the stage into place, unless damage
// touches it or the stage does not hold it as the member list says; those
// are named. The member list is read again rather than held.
size_t RestoreRun::PlaceMembers(const Entry& e, RestoreStage& stage, const Selection& sel,
                                const Damage& damage, const EarlyPlacement& early) {
  const std::string n = "archive " + std::to_string(e.number);
  size_t left = 0;
  std::deque<size_t> judged;  // the places in the list of the members judge holds
  MemberDamage judge(damage, [&](const Member& m, bool damaged) {
    const size_t i = judged.front();
    judged.pop_front();
    if (!early.LeftForLater(i)) {  // moved into place while tar ran, or tried
      if (auto it = early.notPlaced.find(i); it != early.notPlaced.end()) {
        Problem(m.name + ": not restored: " + it->second);
        ++left;
      }
      return;
    }
    if (!sel.Wants(m)) return;
    if (RefusedDevice(m)) {
      ++left;
    } else if (damaged) {
      NameDamaged(stage, m);
      ++left;
    } else if (!stage.Holds(m)) {
      Problem("not restored from " + n + ": " + m.name);
      ++left;
    } else if (auto why = stage.Place(m)) {
      Problem(m.name + ": not restored: " + *why);
      ++left;
    }
  });
  std::string listDamage;
  size_t index = 0;
  const bool read = ForEachMember(
      e,
      [&](const Member& m) {
        const size_t i = index++;
        if (m.type != kUncertain) {
          judged.push_back(i);
          judge.Add(m);
        } else if (sel.Wants(m)) {
          PlaceChanging(stage, m, damage);
        }
        return true;
      },
      &listDamage);
  judge.Finish();
  if (!read) {
    Problem(n + ": its list of members is damaged" + DamageNote(listDamage) +
            "; what it lists after the damage is not restored");
    ++left;
  }
  return left;
}

// A member tar read while it changed: its copy may never have been on
// disk whole. It is named, and put in place only where nothing is.
void RestoreRun::PlaceChanging(RestoreStage& stage, const Member& m, const Damage& damage) {
  if (!stage.Holds(m)) return;  // the back-up could not tell whether it holds it
  const std::string why =
      m.name + ": read while it changed at the back-up, its copy may never have been whole";
  if (damage.Any() || stage.InTarget(m))
    return Problem(why + "; not restored, the file on disk is unchanged");
  if (auto wrong = stage.Place(m)) return Problem(m.name + ": not restored: " + *wrong);
  Problem(why + "; restored as it is");
}

void RestoreRun::NameDamaged(RestoreStage& stage, const Member& m) {
  // What it holds is judged on its own; the folders on its way are made.
  if (IsDirectory(m))
    return Problem(m.name + ": damaged in the archive: the folder's mode, owner and times are not restored");
  Problem(m.name + ": damaged in the archive, not restored" +
          (stage.InTarget(m) ? "; the file on disk is unchanged" : ""));
}

// The folders renamed since the full back-up, renamed in the target too
// (tar's records name them from the top of the drive).
void RestoreRun::ApplyRenames(Beneath& target, const FolderRecords& records) {
  for (const auto& [from, to] : records.renames) {
    auto a = RelativeBeneath(from), b = RelativeBeneath(to);
    if (!a || !b || a->empty() || b->empty()) continue;
    BeneathParent pa = target.Parent(*a, false);
    if (!pa.fd) continue;
    BeneathParent pb = target.Parent(*b, true);
    if (!pb.fd) {
      Problem(to + ": not renamed from " + from + ": " + pb.why);
      continue;
    }
    struct stat st {};
    if (::fstatat(pa.fd.Get(), pa.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
      continue;
    if (::fstatat(pb.fd.Get(), pb.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
    target.Forget(*a);
    target.Forget(*b);
    if (::renameat(pa.fd.Get(), pa.leaf.c_str(), pb.fd.Get(), pb.leaf.c_str()) != 0)
      Problem(zob::ErrnoMessage(to + ": not renamed from " + from));
  }
}

// What a folder of the target holds that its record does not: removed
// when the back-ups restored into the target held it (it was deleted
// before this back-up) and the restore is into a folder of its own (--to)
// or --force was given; whatever it is with --remove-unlisted. The rest
// (made since, in no back-up) is kept and named.
void RestoreRun::RemoveDeleted(RestoreStage& stage, const FolderRecords& records, const std::string& target) {
  const std::optional<PathSet> chain = ReadChain(drive_, target);
  const bool allowed = !rq_.to.empty() || rq_.force;
  size_t removed = 0;
  std::vector<std::string> kept, keptDeleted;
  for (const FolderRecord& f : records.folders) {
    auto rel = RelativeBeneath(f.path);
    if (f.unreadable || !rel) continue;
    BeneathParent folder = stage.Target().Folder(*rel, false);
    if (!folder.fd) continue;
    for (const std::string& name : NamesIn(folder.fd.Get())) {
      if (rel->empty() && name == stage.Name()) continue;
      if (Holds(f, name)) continue;
      const std::string path = (rel->empty() ? "./" : "./" + *rel + "/") + name;
      const bool recorded = chain && chain->count(path);
      stage.Target().Forget(rel->empty() ? name : *rel + "/" + name);
      if (rq_.removeUnlisted) {
        removed += RemoveBeneath(folder.fd.Get(), name, path, [](const std::string&) { return true; });
      } else if (recorded && allowed) {
        removed += RemoveBeneath(folder.fd.Get(), name, path,
                                 [&](const std::string& p) { return chain->count(p) > 0; });
      } else {
        (recorded ? keptDeleted : kept).push_back(path);
      }
    }
  }
  if (removed)
    std::printf("Removed %zu file%s deleted before the back-up.\n", removed, removed == 1 ? "" : "s");
  for (const std::string& p : keptDeleted)
    std::printf("Note: kept %s, deleted before the back-up (give --force to remove it from the drive).\n",
                QuoteTarName(p).c_str());
  for (const std::string& p : kept)
    std::printf("Note: kept %s: no back-up restored here holds it.\n", QuoteTarName(p).c_str());
}

// A modified back-up laid over another full back-up than its own gives a
// tree that never was: it needs --force.
bool RestoreRun::BuildsOnWhatIsThere(const Entry& e, const std::string& target) {
  if (!e.index->modified || !e.index->base) return true;
  const BaseRecord& base = *e.index->base;
  std::printf("Archive %d builds on %s.\n", e.number, Printable(DescribeBase(base)).c_str());
  // A folder emptied since a restore into it holds no full back-up,
  // whatever the record of that restore says.
  std::error_code ec;
  auto there = fs::is_empty(target, ec) ? std::nullopt : ReadFile(RestoredPath(drive_, target));
  if (!there) {
    // Alone, it gives a tree that never was.
    if (!rq_.names.empty()) return true;
    if (rq_.force) {
      std::printf(
          "Note: no record of a full back-up restored into %s: the changed files alone are restored.\n",
          Printable(target).c_str());
      return true;
    }
    Problem("archive " + std::to_string(e.number) +
            " is not restored: it holds only the files changed since " + DescribeBase(base) +
            "; restore that into " + target + " first, or give --force to restore the changed files alone");
    return false;
  }
  std::string line = there->substr(0, there->find('\n'));
  if (line == Identity(base.cartridgeId, base.date)) return true;
  std::fprintf(stderr,
               "zob-tape: warning: the full back-up restored into %s is not the one archive %d builds on\n",
               Printable(target).c_str(), e.number);
  if (rq_.force) return true;
  Problem("archive " + std::to_string(e.number) +
          " is not restored: give --force to lay it over another full back-up");
  return false;
}

// The paths of what archive e holds, one quoted a line, after what the
// file at from held (when given), written as they are read to the file at
// path, which they replace whole.
void WritePaths(const Entry& e, const std::string& path, const std::string* from = nullptr) {
  auto [folder, name] = SplitPath(path);
  const CheckedFolder checked = CheckedFolder::Open(folder, false);
  Replacement paths(checked, name);
  if (from) {
    const zob::UniqueFd old = OpenMediaFile(*from);
    if (!old) throw TapeError(zob::ErrnoMessage("cannot read " + *from));
    char buf[1 << 16];
    for (ssize_t n; (n = ::read(old.Get(), buf, sizeof buf)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw TapeError(zob::ErrnoMessage("cannot read " + *from));
      paths.Write(std::string_view(buf, static_cast<size_t>(n)));
    }
  }
  (void)ForEachMember(e, [&](const Member& m) {
    paths.Write(QuoteTarName(PathOf(m)));
    paths.Write("\n");
    return true;
  });
  paths.Commit();
}

void RestoreRun::NoteRestoredFull(const Entry& e, const std::string& target) {
  try {
    MakeStateFolder(drive_);
    WritePaths(e, ChainPath(drive_, target));
    WriteFile(RestoredPath(drive_, target), Identity(cartridgeId_, e.index->date) + "\n" + target + "\n");
  } catch (const TapeError& err) {
    std::printf("Note: which back-up was restored into %s cannot be recorded: %s\n",
                Printable(target).c_str(), Printable(err.what()).c_str());
  }
}

// What a modified back-up restored over its full one holds joins what the
// target's back-ups hold.
void RestoreRun::NoteChainGrows(const Entry& e, const std::string& target) {
  const std::string chain = ChainPath(drive_, target);
  struct stat st {};
  if (::lstat(chain.c_str(), &st) != 0) return;
  try {
    WritePaths(e, chain, &chain);
  } catch (const TapeError& err) {
    std::printf("Note: what was restored into %s cannot be recorded: %s\n", Printable(target).c_str(),
                Printable(err.what()).c_str());
  }
}

int RestoreRun::Restore() {
  if (auto label = medium_.ReadLabel())
    cartridgeId_ = label->id;
  else if (medium_.LabelDamaged())
    std::printf("Note: the label of the cartridge is damaged; its archives are read as they are.\n");
  contents_ = medium_.ReadContents();
  if (contents_.catalogueDamaged)
    Problem("the catalogue of the cartridge is damaged: the archives are taken from their files");
  std::map<char, Entry*> chosen = Choose(contents_);
  if (chosen.empty() && problems_ == 0) throw BadInput("nothing to restore on this cartridge");
  drives_ = chosen.size();
  for (const auto& [letter, e] : chosen) RestoreOne(letter, *e, chosen.size());
  ReportNamesNotFound();
  for (const Elsewhere& x : elsewhere_) FromOtherCartridge(x);
  return problems_;
}

int RestoreRun::Run() {
  Restore();
  if (problems_ == 0) {
    std::printf("Done.\n");
    return kExitDone;
  }
  std::fprintf(stderr, "zob-tape: the restore is not complete: %d problem%s (see above)\n", problems_,
               problems_ == 1 ? "" : "s");
  return kExitEarly;
}

}  // namespace

int Restore(const std::vector<std::string>& operands) {
  RestoreRequest rq = ParseRestore(operands);
  DriveSpec drive = ResolveDrive();
  DriveLock lock(drive);
  auto medium = OpenMedium(drive);
  if (auto why = medium->WhyNotReady(Access::Read)) throw TapeError("no tape: " + *why);
  return RestoreRun(drive, *medium, std::move(rq)).Run();
}

}  // namespace zobtape
