// The verdict on one archive a verification has read: what it found while
// tar compared the archive with the disk and the digest was taken, turned
// into the archive's faults, in the order they are shown, and the changes
// on the disk. Pure: no I/O.
#pragma once
#include <string>
#include <vector>

#include "tape/format/digest.h"
#include "tape/format/listing.h"

namespace zobtape {

// A member whose bytes differ from the disk's while its size and time are
// the same: damage in the archive, or the disk changed within the same
// second. The digest decides, once the archive has been read.
struct Suspect {
  Member member;
  std::string change;  // as a change on disk
};

struct ArchiveFindings {
  int tarStatus = 0;
  // The archive's file against its record: its digests, its reading, any
  // bytes after its end.
  std::vector<std::string> fileFaults = {};
  // Where the digest places damage in the tar stream; unplaced: damage
  // was found that cannot be placed, so every suspect counts as damaged.
  std::vector<TarRange> damage = {};
  bool damageUnplaced = false;
  std::vector<std::string> archiveErrors = {};  // what tar could not read of the archive
  std::vector<std::string> listFaults = {};     // the member list against tar's listing
  bool diskProblems = false;                    // tar could not read something on the disk
  // "damaged contents in the archive: NAME", known without the digest.
  std::vector<std::string> damaged = {};
  std::vector<Suspect> suspects = {};
};

struct ArchiveVerdict {
  std::vector<std::string> faults;
  std::vector<std::string> changes;  // suspects the digest clears: changes on the disk
};

ArchiveVerdict JudgeArchive(ArchiveFindings found);

}  // namespace zobtape
