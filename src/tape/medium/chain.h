// The back-ups a drive's tree is made of. A full back-up holds the whole
// tree; a modified back-up holds what changed since the full back-up it
// builds on and, in every directory it dumps (tar's --listed-incremental),
// the names the directory held then. So a name a modified back-up does not
// hold is either unchanged since the full back-up (its directory lists it)
// or gone before the modified back-up (its directory does not list it, or
// is gone itself).
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tape/medium/medium.h"
#include "tape/io/straight_restore.h"
#include "tape/format/listing.h"
#include "tape/format/base_record.h"

namespace zobtape {

// The back-up restored from (the newest of its drive, or the one asked
// for) and, when it is a modified one, the full back-up it builds on:
// on this cartridge, or on another one (base names it).
struct Chain {
  Entry* top = nullptr;
  Entry* full = nullptr;                // on this cartridge (top itself when top is full)
  std::optional<BaseRecord> elsewhere;  // the full back-up is on another cartridge
  bool Modified() const { return top && top->index && top->index->modified; }
};
Chain ChainOf(Contents& contents, Entry& top, const std::string& cartridgeId);

// The full back-up of drive that base names, among a cartridge's archives.
Entry* FindFull(Contents& contents, char drive, const BaseRecord& base);
// The cartridge of a drive directory labelled as base records (its name
// first): empty when there is none.
std::string CartridgeHolding(const std::string& driveDir, const BaseRecord& base);

// "modified files back-up of 2027-01-02 10:00:00"
std::string KindOf(const Entry& e);
// "archive 2, modified files back-up of 2027-01-02 10:00:00"
std::string DescribeArchive(const Entry& e);

// A dumped directory's entries by name, each with tar's flag: 'Y' held by
// the archive, 'N' unchanged (not held), 'D' a directory. Nothing when the
// data is not a whole list.
using DumpDir = std::map<std::string, char>;
std::optional<DumpDir> ParseDumpDir(std::string_view data);

// Where a name a modified back-up does not hold stands in its tree.
struct TreeState {
  enum Kind { Unchanged, Gone, Unknown } kind = Unknown;
  std::string why;  // Unknown: why it cannot be told
};
// path: the name as on disk ("./a/b"); listed: as list shows it. place:
// the modified archive, ready to be read.
TreeState StateInTree(const Entry& modified, const ArchivePlace& place, const std::string& path,
                      const std::string& listed);

// Every dumped directory of a modified archive by its path as on disk
// ("./", "./a"), read from the start of the archive as far as the last of
// them (tar dumps the directories before the files); directories: how
// many its member list lists. Nothing, and why, when they cannot be read.
using DumpDirs = std::map<std::string, DumpDir>;
std::optional<DumpDirs> ReadDumpDirs(const ArchivePlace& place, uint64_t directories, std::string& why);
// Whether a member of the full back-up (its path as on disk) is in the tree
// of the modified back-up whose directories these are, without being held
// by it.
bool UnchangedIn(const DumpDirs& dirs, const std::string& path);

// The files of the full back-up under folders (paths as on disk, "./"
// for all) that the modified back-up whose directories these are keeps
// unchanged: their names as list shows them.
std::vector<std::string> UnchangedUnder(const Entry& full, const DumpDirs& dirs,
                                        const std::vector<std::string>& folders);

// "./a, ./b, ./c and 7 more"
std::string ListOfNames(const std::vector<std::string>& names);

// The member listed by exactly that name in an archive's member list.
std::optional<Member> FindMember(const Entry& e, const std::string& listed);

// Where an older copy of a name gone from top's tree may be: the newest
// older back-up of the drive on this cartridge that holds it, else the
// full back-up of the chain on another cartridge, which may hold it.
struct OlderCopyPlace {
  std::string text;    // empty: no older copy is known
  bool known = false;  // in a back-up of this cartridge, which holds it
};
OlderCopyPlace OlderCopy(const Contents& contents, const Chain& chain, const std::string& listed);

}  // namespace zobtape
