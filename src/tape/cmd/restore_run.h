// The run of zob-tape restore, shared by the files it is split into, one
// job each: restore (which archives, into which folders, the run's end),
// restore_select (the names asked for), restore_tar (tar over an archive's
// bytes), restore_whole (an archive read whole into a stage, then placed),
// restore_straight (members read from their places alone), restore_chain
// (what a modified back-up does not hold, from the back-ups it builds on),
// restore_record (which back-ups were restored into a folder),
// restore_deleted (a modified back-up's renames and deletions) and
// restore_far (a drive of another machine).
#pragma once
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
#include "tape/io/tape_parts.h"
#include "tape/format/base_record.h"
#include "tape/format/fields.h"
#include "tape/format/index.h"
#include "tape/format/label.h"
#include "tape/format/listing.h"
#include "tape/format/member_extent.h"
#include "tape/format/tar_names.h"
#include "tape/io/tar_args.h"
#include "tape/io/remote_link.h"

namespace zobtape::restoring {

// Up to this many names are each looked up in the index file on their own
// (one search of its text each); more are matched in one reading of it.
constexpr size_t kNamesLookedUp = 4;

inline std::string PathOf(const Member& m) { return WithoutTrailingSlashes(MemberPath(m)); }
char DriveOf(const Entry& e);
// "archive 1", or "archives 3 and 1 (drive C:), 2 (drive D:)".
std::string DescribePlaces(const std::vector<std::pair<char, int>>& places, bool drives);

// Tape cartridges that no changer loads are asked of the person at the
// terminal, if any, on a line of their own.
CartridgeAsk AskAtTheTerminal();

// The digest the catalogue recorded for an entry's archive, if any.
const ArchiveDigest* RecordedDigest(const Entry& e);
// tar run with argv over an archive file read once through a pipe (its
// bytes hashed on the way, decompressed when compressed): what tar did, what
// reading found, and the damage that makes.
struct PipedTar {
  Result tar;
  std::vector<std::string> faults;  // reading and digest faults
  std::vector<std::string> notes;   // bytes after the end, not read
  Damage damage;
};
// How tar is run over the archive's bytes (io: its standard input).
using TarRunner = std::function<Result(const std::vector<std::string>& argv, const ChildIo& io)>;
struct TarOver {
  TarRunner run = [](const std::vector<std::string>& argv, const ChildIo& io) { return RunToEnd(argv, io); };
  std::function<void(uint64_t block, const std::string& hex)> blockHashed;  // SourceOptions
  // Told before the reading starts whether the archive is compressed, and in what frames.
  std::function<void(bool compressed, const std::vector<FrameSizes>& frames)> reading;
};
PipedTar TarOverArchive(const DriveSpec& drive, const Entry& e, const std::string& archive,
                        const std::vector<std::string>& argv, const TarOver& how = {});

// Which full back-up was last restored into a folder, so that a modified
// back-up is not laid over another one than it builds on.
std::string RestoredPath(const DriveSpec& drive, const std::string& target);
// What the back-ups restored into a folder hold, one quoted path a line:
// a modified back-up laid over them removes only what they held.
std::string ChainPath(const DriveSpec& drive, const std::string& target);
using PathSet = std::unordered_set<std::string>;
std::optional<PathSet> ReadChain(const DriveSpec& drive, const std::string& target);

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
  bool ReadsTapePart(const Entry& e) const;
  Extraction Extract(const Entry& e, const std::string& archive, const std::string& into,
                     const std::vector<std::string>& names);
  std::optional<FolderRecords> ReadFolderRecords(const Entry& e, std::string& archive);
  void ReportReading(const std::vector<std::string>& faults, const std::vector<std::string>& notes);
  std::optional<Selection> Select(const Entry& e);
  bool RestoreStraight(const Entry& e, std::string& archive, const std::string& target, const Selection& sel);
  bool AllReadStraight(const Entry& e, const std::vector<Member>& members);
  ArchivePlace PlaceOf(const Entry& e) const;
  ArchivePlace PlaceInParts(const Entry& e, const std::string& archive, const ArchivePlace& place, Member& m);
  bool PlaceStraight(RestoreStage& stage, const Member& m, const StraightRestore& s, const std::string& n);
  bool BackToTheStart(const Entry& e, std::string& archive, bool more);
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
  std::optional<ArchivePlace> RecordsPlace(const Entry& e, const std::string& archive);
  bool UnchangedSinceTheFull(char letter, const Entry& e, const Chain& chain, const AskedName& a,
                             const TreeState& state);
  void FromTheFull(char letter, const Chain& chain, const std::vector<std::string>& unchanged,
                   const std::string& target);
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

}  // namespace zobtape::restoring
