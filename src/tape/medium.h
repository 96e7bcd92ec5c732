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
//       0001.tar, 0001.idx      archive 1 and the list of what it holds
//       0002.tar, ...           the following archives, in tape order
//   $TAPE/state/                per-drive snapshots of the last full
//                               back-ups, and the marker of the current run
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tape/text.h"

namespace zobtape {

struct DriveSpec {
  enum Kind { Directory, Device } kind = Directory;
  std::string path;
  std::string stateDir;
};

// From TAPE (or the default directory $HOME/.local/share/zob-tape/drive).
// A TAPE that exists but is neither a character device nor a directory
// gives an error text.
std::optional<DriveSpec> ResolveDrive(std::string& error);
std::string DefaultDriveDir();

struct Entry {
  int number = 0;  // 1, 2, ... in tape order
  std::optional<Index> index;  // nothing when its index is missing or damaged
};

class Medium {
 public:
  virtual ~Medium() = default;
  // Empty when a cartridge is loaded and can be written; otherwise why not.
  virtual std::string NotReady() = 0;
  // The cartridge's name: its folder, or the tape device.
  virtual std::string CartridgeName() = 0;
  // nothing when the cartridge has no label (a blank cartridge).
  virtual std::optional<Label> ReadLabel() = 0;
  // Returns an error text, empty on success. On a tape device this starts
  // the cartridge afresh: what it held is lost.
  virtual std::string WriteLabel(const Label& label) = 0;
  virtual std::vector<Entry> Catalogue(std::string& error) = 0;
  // Where tar writes the next archive: at the start of the cartridge (the
  // archives it holds are dropped once the new one is committed) or after
  // its last archive.
  virtual std::string PrepareWrite(bool fromStart, std::string& error) = 0;
  virtual std::string CommitWrite(const Index& index) = 0;
  virtual void AbandonWrite() = 0;
  // The bytes written so far by tar into the archive being prepared, or -1
  // when they cannot be seen (a tape device).
  virtual long long WrittenSoFar() = 0;
  // Where tar reads archive number.
  virtual std::string PrepareRead(int number, std::string& error) = 0;
};

std::unique_ptr<Medium> OpenMedium(const DriveSpec& drive);

// Directory drives: the cartridge in the slot, and moving cartridges.
std::string InsertedCartridge(const std::string& driveDir);  // empty: none
std::string InsertCartridge(const std::string& driveDir, const std::string& name);  // error text
std::string EjectCartridge(const std::string& driveDir);
std::vector<std::string> CartridgeNames(const std::string& driveDir);
bool ValidCartridgeName(const std::string& name);

// The run marker: a run starts at every tape check; the first back-up of a
// run starts the cartridge afresh (or appends), the following ones append.
void StartRun(const DriveSpec& drive);
int ArchivesWrittenInRun(const DriveSpec& drive, const std::string& cartridgeId);
void NoteArchiveWritten(const DriveSpec& drive, const std::string& cartridgeId);

// The snapshot of the last full back-up of a drive directory.
std::string SnapshotPath(const DriveSpec& drive, char letter, const std::string& dir);

// Atomic replacement of small files (labels, indexes, markers, skip lists).
std::string WriteFile(const std::string& path, const std::string& data);
std::optional<std::string> ReadFile(const std::string& path);

std::string NowText();  // "2026-12-22 14:05:09"
std::string RandomId();

}  // namespace zobtape
