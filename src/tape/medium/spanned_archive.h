// Reading a back-up that spans cartridges: the file of each of its parts,
// found on its own cartridge and checked against that cartridge's record,
// and the parts read one after the other into the one tar stream that tar
// reads as `-f -`, each hashed on the way as an archive of its own.
//
//   std::vector<ArchiveFile> files = FilesOfArchive(drive, entry, path);
//   SpannedSource source(files);
//   io.stdinFd = source.StartPipe();
//   ... run tar -f - ...
//   SpannedRead got = source.Finish();   // faults named by part and cartridge
//
// On a tape device the parts are read one cartridge after the other: each
// is loaded (by the library's changer through mtx when ZOB_TAPE_CHANGER=1)
// and positioned in turn, and the first goes back into the drive at the end.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "tape/io/archive_source.h"
#include "tape/io/member_damage.h"
#include "tape/io/straight_restore.h"
#include "tape/medium/medium.h"

namespace zobtape {

class TapePartReader;

// One file of an archive: the entry's own, or one part of a back-up that
// goes on on other cartridges.
struct ArchiveFile {
  std::string path;
  Entry entry;            // what it is read against: the archive's, or the part's record on its cartridge
  std::string name;       // in faults: "archive 1", "archive 1, part 2 (cartridge tuesday)"
  uint64_t tarStart = 0;  // of its slice of the tar stream
  std::string cartridge;
};

// How an entry's archive file is read: its digest blocks, whole-digest
// form and length as recorded, and whether it is compressed.
SourceOptions SourceOptionsOf(const Entry& e);

// Whether the entry's archive is one part of several.
inline bool Spans(const Entry& e) { return e.index && e.index->parts.size() > 1; }

// The files of entry e's archive (path: its first, on this cartridge): the
// one file, or every part's when it spans cartridges. Throws TapeError
// naming every cartridge that is not in the drive or does not hold its
// part as recorded.
std::vector<ArchiveFile> FilesOfArchive(const DriveSpec& drive, const Entry& e, const std::string& path);
// Those of parts alone (numbers 1, 2, ... of e.index->parts).
std::vector<ArchiveFile> FilesOfParts(const DriveSpec& drive, const Entry& e, const std::string& path,
                                      const std::vector<ArchivePart>& parts);

// The place of entry e's archive (path: its first part) with every part's
// file, for reading members at their places across cartridges. Throws
// TapeError as FilesOfArchive.
ArchivePlace SpannedPlace(const DriveSpec& drive, const Entry& e, const std::string& path);
// The same with the files of parts alone.
ArchivePlace PlaceOfParts(const DriveSpec& drive, const Entry& e, const std::string& path,
                          const std::vector<ArchivePart>& parts);
// The parts that hold member m (its headers and data, with room for long
// names), in order.
std::vector<ArchivePart> PartsOfMember(const Index& index, const Member& m);

// A tape device: the cartridge holding part of entry e's back-up in the
// drive (the one there when its label's id is the part's, else loaded by
// the library's changer), positioned at the part's tape file. Returns the
// device. Throws TapeError naming the cartridge when it cannot be had.
// Without a changer, a person at the terminal may be asked to change the
// cartridge: tell says what is wanted (and "" once it is there), and the
// drive is watched until it holds it or stopped says to give up. With no
// tell, a cartridge not in the drive is an error at once.
struct CartridgeAsk {
  std::function<void(const std::string& message)> tell;
  std::function<bool()> stopped;
};
std::string TapeAtPart(const DriveSpec& drive, const Entry& e, const ArchivePart& part,
                       const CartridgeAsk& ask = {});

// The one part that holds all of member m (its headers and data, with room
// for long names); nothing when it may reach into the next part.
std::optional<ArchivePart> PartHolding(const Index& index, const Member& m);

// What reading every file found: each one's outcome, the faults (reading
// and digest, named by file) and the damage in tar stream offsets.
struct SpannedRead {
  std::vector<SourceOutcome> got;
  std::vector<std::string> faults;
  std::vector<std::string> notes;  // bytes after an archive's end, not read
  Damage damage;
  bool digested = true;  // every file had a recorded digest
};

class SpannedSource {
 public:
  // Opens every file; throws TapeError.
  explicit SpannedSource(const std::vector<ArchiveFile>& files);
  // The parts of entry e on the cartridges of a tape device, each loaded
  // and positioned as it comes (TapeAtPart).
  SpannedSource(const DriveSpec& drive, const Entry& e, CartridgeAsk ask = {});
  // Of entry e's archive, whose first part is at path: on its cartridges'
  // files, or on tapes. Throws TapeError as FilesOfArchive.
  static std::unique_ptr<SpannedSource> Of(const DriveSpec& drive, const Entry& e, const std::string& path,
                                           const CartridgeAsk& ask = {});
  ~SpannedSource();
  SpannedSource(const SpannedSource&) = delete;
  SpannedSource& operator=(const SpannedSource&) = delete;
  // The tar stream of all files in order into a pipe; its reading end.
  int StartPipe();
  void Cancel();
  SpannedRead Finish();

 private:
  void Feed(const std::stop_token& stop);
  bool SpliceFile(size_t i);
  bool WriteToPipe(std::string_view bytes);
  SpannedRead FinishTapes();
  std::vector<ArchiveFile> files_;
  std::vector<std::unique_ptr<ArchiveSource>> sources_;
  std::vector<std::vector<FrameSizes>> frames_;
  std::vector<bool> compressed_;
  std::vector<zob::UniqueFd> plain_;  // a plain part's file, for its bytes to tar
  std::vector<std::string> feedFaults_;
  std::vector<SourceOutcome> got_;
  zob::UniqueFd pipe_;
  std::atomic<bool> cancelled_{false};
  // On tape: the drive, the entry, and the reader of its parts.
  std::optional<DriveSpec> drive_;
  Entry entry_;
  CartridgeAsk ask_;
  std::unique_ptr<TapePartReader> tapes_;
  std::jthread thread_;  // last: stopped and joined before the rest goes
};

}  // namespace zobtape
