// The tape drive named by TAPE and the cartridge in it.
//
// A tape device (a character device such as /dev/nst0) holds on its
// cartridge, file by file: the label (a small tar archive holding
// ZOBTAPE.LBL), then for every back-up its archive followed by its index
// (a small tar archive holding ZOBTAPE.IDX).
//
// A drive directory stands for a drive with cartridges of its own:
//   $TAPE/slot                  the name of the cartridge in the drive
//                               (no file, or an empty one: the drive is empty)
//   $TAPE/cartridges/NAME/      one folder per cartridge
//       label                   the cartridge's label (its set)
//       catalogue               the archives it holds and their digests
//       0001.tar, 0001.idx      archive 1 and the list of what it holds
//       0002.tar, ...           the following archives, in tape order
//       incoming.tar            a back-up being written (or left behind by
//                               one that never committed)
//   $TAPE/state/                per-drive snapshots of the last full
//                               back-ups, and the marker of the current run
//
// Operations that cannot do their job throw TapeError.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tape/format/catalogue.h"
#include "tape/format/digest.h"
#include "tape/format/index.h"
#include "tape/format/label.h"
#include "tape/format/listing.h"

namespace zobtape {

class IndexWriter;

struct DriveSpec {
  enum Kind { Directory, Device } kind = Directory;
  std::string path;
  std::string stateDir;
  // A tape device of another machine, path "[user@]host:/dev/nst0": read
  // and written by tar through rmt there, positioned by mt there.
  bool remote = false;
};

// Whether the drive is a device path (under /dev) that is not there: no
// tape drive attached, or its driver not loaded, rather than a missing
// drive directory.
bool IsAbsentDevice(const DriveSpec& drive);
// From TAPE (or the default directory DefaultDriveDir()). A TAPE that
// exists but is neither a character device nor a directory, or a drive
// directory that others could change (see CheckedFolder), is bad input
// (BadInput). The state of a tape device is kept in ZOB_TAPE_STATE, else in
// DataFolder()/state.
DriveSpec ResolveDrive();
// zob-tape's own folder: for root $STATE_DIRECTORY (as systemd gives it) or
// /var/lib/zob-tape, for anyone else $XDG_DATA_HOME/zob-tape or
// ~/.local/share/zob-tape. Throws BadInput when there is none.
std::string DataFolder();
std::string DefaultDriveDir();  // DataFolder()/drive
// The state folder checked, made (0700) where it is missing. Throws
// TapeError.
void MakeStateFolder(const DriveSpec& drive);

// An archive as the cartridge holds it.
struct Entry {
  int number = 0;              // 1, 2, ... in tape order
  std::optional<Index> index;  // nothing when its index is missing or damaged
  // The index file the members are read from (see ForEachMember); empty
  // when they are held in index->members.
  std::string indexFile;
  std::optional<CatalogueEntry> record;  // what the catalogue recorded (directory cartridges)
  bool archiveMissing = false;           // listed, but its archive file is gone
  bool indexMissing = false;             // listed, but its index file is gone
  bool indexAltered = false;             // its index is not the one recorded
};

// The members of an archive as the cartridge holds it, handed to take in
// archive order until take returns false: from its index file, or from the
// list held in memory (a tape device's, or one rebuilt from the archive).
// Returns false when they cannot be read, or turn out damaged or cut;
// damage, when given, then says what is wrong (ForEachIndexMember).
bool ForEachMember(const Entry& entry, const std::function<bool(const Member&)>& take,
                   std::string* damage = nullptr);

// What the cartridge holds: its archives, and what is wrong with the list
// itself.
struct Contents {
  std::vector<Entry> entries;
  bool catalogueDamaged = false;  // unreadable: the archives were found by their files
};

enum class Access { Read, Write };

// What the catalogue records of an archive besides its index.
struct WrittenArchive {
  std::optional<ArchiveDigest> digest;  // of the bytes on the medium
  Compression compression = Compression::None;
  uint64_t tarBytes = 0;  // of a compressed archive: the length of its tar stream
};

// The compression a cartridge labelled now gets: zstd for a drive directory
// unless ZOB_TAPE_COMPRESSION says none (or asked, the one asked), never any
// on a tape device, whose drive compresses. A word other than none or zstd
// is bad input (BadInput).
Compression CompressionOfNewLabel(const DriveSpec& drive, std::optional<Compression> asked = std::nullopt);

class Medium {
 public:
  virtual ~Medium() = default;
  // Nothing when a cartridge is loaded and can be used as asked; otherwise
  // why not.
  virtual std::optional<std::string> WhyNotReady(Access access) = 0;
  // The cartridge's name: its folder, or the tape device.
  virtual std::string CartridgeName() = 0;
  // nothing when the cartridge has no label (a blank cartridge) or one
  // that cannot be read.
  virtual std::optional<Label> ReadLabel() = 0;
  // Whether its label is damaged: there and unreadable, or missing while
  // the cartridge holds a catalogue or archives (such a cartridge is never
  // blank). Only a label written on purpose mends it.
  virtual bool LabelDamaged() = 0;
  // On a tape device this starts the cartridge afresh: what it held is lost.
  virtual void WriteLabel(const Label& label) = 0;
  virtual Contents ReadContents() = 0;
  // Finishes what a back-up interrupted after its commit; drops what one
  // left before it. Only commands that write call it.
  virtual void Tidy() = 0;
  // A temporary archive that no committed back-up owns, if any.
  virtual std::optional<std::string> Leftover() = 0;
  // Where the back-up writes the member list of the archive being
  // prepared as tar lists it (an IndexWriter's path): beside the archive
  // on a drive directory, in the state folder for a tape device.
  virtual std::string IndexPathForWrite() = 0;
  // How that list is written: in frames on a drive directory, whose lists
  // are read from their files by parts; in lines where it is read whole.
  virtual ListLayout LayoutOfLists() const { return ListLayout::Frames; }
  // Where tar writes the next archive: at the start of the cartridge (the
  // archives it holds are dropped once the new one is committed) or after
  // its last archive.
  virtual std::string PrepareWrite(bool fromStart) = 0;
  // Makes the archive written at PrepareWrite's place part of the
  // cartridge: on disk first, then its index (the header and the members
  // written to IndexPathForWrite), then beforeCommit, then in the
  // catalogue, and only then drops what an overwrite replaces. Returns the
  // archive's number (0 when a tape device cannot tell).
  virtual int CommitWrite(const Index& header, IndexWriter& members, const WrittenArchive& archive,
                          const std::function<void()>& beforeCommit) = 0;
  // Drops the archive being written. Best effort on a failure path: what
  // cannot be removed is shown by status and removed by the next back-up.
  virtual void AbandonWrite() = 0;
  // The bytes written so far by tar into the archive being prepared, or -1
  // when they cannot be seen (a tape device).
  virtual long long WrittenSoFar() = 0;
  // Whether archives can be read back as files (for their digests).
  virtual bool HoldsFiles() const = 0;
  // Where tar reads the archive of entry.
  virtual std::string PrepareRead(const Entry& entry) = 0;
  // How many bytes the archive being prepared may take on this cartridge:
  // the capacity its label gives less what it keeps; nothing when there is
  // no limit. After PrepareWrite.
  virtual std::optional<uint64_t> WriteLimit() { return std::nullopt; }
  // A back-up that reaches the end of its first cartridge goes on on later
  // ones of the set, each holding one part of it from its start. Where
  // part is written on this cartridge (what it holds stays until the
  // back-up is committed); throws TapeError where parts cannot be kept.
  virtual std::string PrepareContinuation(const std::string& backup, int part);
  // Once the back-up is committed on its first cartridge: this one's
  // catalogue becomes that part alone, its label says so (label), and what
  // it held before is dropped.
  virtual void CommitContinuation(const CatalogueEntry& part, const Label& label);
  // A tape device: the part just written met the end of this cartridge's
  // medium; record (an index of the back-up so far, its parts up to this
  // one) goes after it. On the first cartridge it says the back-up is
  // unfinished until CommitWrite, with this cartridge back in the drive,
  // writes the whole index in its place.
  virtual void EndPart(const Index& record);
  // The drive's count of the errors it recovered from, as it last told it
  // (a tape drive's soft error count); nothing when it does not tell.
  virtual std::optional<long> SoftErrors() const { return std::nullopt; }
};

std::unique_ptr<Medium> OpenMedium(const DriveSpec& drive);

// Where a later part (number 2 on) of back-up `backup` is read: its file on
// the cartridge the part names (found by its label's id when its name now
// belongs to another). Throws TapeError naming the cartridge when it is not
// there.
std::string ContinuationPath(const DriveSpec& drive, const std::string& backup, const ArchivePart& part);

// Directory drives: the cartridge in the slot, and moving cartridges.
// A slot that names no valid cartridge reads as empty, its reason in why.
std::string InsertedCartridge(const std::string& driveDir, std::string* why = nullptr);
// What a slot file names: "" for an empty drive, nothing when it names no
// valid cartridge.
std::optional<std::string> ParseSlot(std::string_view text);
void InsertCartridge(const std::string& driveDir, const std::string& name);
// ZOB_TAPE_CHANGER=1: a drive directory works as a changer, loading the
// cartridge a command needs.
bool ChangerWanted();
void EjectCartridge(const std::string& driveDir);
std::vector<std::string> CartridgeNames(const std::string& driveDir);
bool ValidCartridgeName(const std::string& name);

// The run marker: a run starts at every tape check (and when a drive
// directory is emptied); the first back-up of a run onto a cartridge
// starts it afresh (or appends), the following ones append. Each drive has
// a marker of its own, naming every cartridge written in the run.
void StartRun(const DriveSpec& drive);
int ArchivesWrittenInRun(const DriveSpec& drive, const std::string& cartridgeId);
void NoteArchiveWritten(const DriveSpec& drive, const std::string& cartridgeId);

// The snapshot of the last full back-up of a drive directory.
std::string SnapshotPath(const DriveSpec& drive, char letter, const std::string& dir);

// Atomic replacement of small files (labels, indexes, markers) in a checked
// folder (see ReplaceFileAt), 0600.
void WriteFile(const std::string& path, const std::string& data);
// What a cartridge holds may be crafted: a small file is read only when it
// is a regular file (no link at its name, no FIFO or device) of at most
// maxBytes; nothing otherwise.
inline constexpr size_t kMaxSmallFile = 16u << 20;
std::optional<std::string> ReadFile(const std::string& path, size_t maxBytes = kMaxSmallFile);
// Flushes a file or a folder to disk; throws TapeError.
void SyncToDisk(const std::string& path);

std::string NowText();  // "2026-12-22 14:05:09"
std::string RandomId();

}  // namespace zobtape
