// A whole restore moves members from its stage into place while tar is
// still extracting the rest, rather than all of them after it ends. A
// member is moved only once
//   - tar is done with it (it has named the next member, or ended),
//   - every digest block its stretch of the archive lies in was hashed to
//     its record,
//   - it is of a kind nothing tar does later touches: a plain file that no
//     hard link of the archive shares, or a folder,
//   - and the stage holds it as its member list says.
// The files of a folder are moved once tar has gone on to another folder.
// A folder the restore made in the target (which so holds nothing but the
// empty folders it made in it) whose files all passed, with nothing in it
// left behind and nothing more of it in the list, changes places with its
// copy in the stage once tar has ended (and given it its mode and times):
// all of its files in one rename (RestoreStage::Exchange). The files of
// other folders are moved one by one. Any member that did not pass is left
// where it is, to be judged after tar ends with all that the reading
// found, exactly as if nothing had been moved early.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tape/format/listing.h"
#include "tape/io/good_blocks.h"
#include "tape/io/restore_stage.h"
#include "tape/io/tar_progress.h"

namespace zobtape {

// What the member list says, read once before the placing: the paths
// hard links share their data with, and where in the list each folder's
// last member is (a folder changes places only once all it holds was
// taken, so that nothing tar writes in it later goes unchecked).
class ListFacts {
 public:
  // Each member of the list, in order.
  void Add(const Member& m);
  bool Shared(const std::string& path) const { return shared_.count(path) > 0; }
  // Whether nothing beneath the folder rel lies at or after place i of
  // the list (false when that is not known).
  bool AllBefore(const std::string& rel, size_t i) const;

 private:
  std::unordered_set<std::string> shared_;
  std::unordered_map<std::string, size_t> last_;  // folder -> the place of the last member beneath it
  size_t count_ = 0;
};

// What was done while tar ran, by the place of each member in the list.
struct EarlyPlacement {
  size_t seen = 0;  // the members [0, seen) were looked at
  // Of those, the ones left for after tar: runs [from, to) of places.
  std::vector<std::pair<size_t, size_t>> left;
  std::unordered_map<size_t, std::string> notPlaced;  // why one could not be moved into place
  // Whether member i is still to be judged after tar.
  bool LeftForLater(size_t i) const;
};

class PlaceWhileTarRuns {
 public:
  PlaceWhileTarRuns(RestoreStage& stage, TarProgress& tar, GoodBlocks& good, ListFacts facts);
  // The members in the order of the list (a ForEachMember taker); false
  // once nothing more can be moved before tar ends.
  bool Take(const Member& m);
  // After the last member the list gives (or the last Take).
  void ListEnded();
  // Once tar has ended and the stage has been told (RestoreStage::TarEnded):
  // the folders that change places do.
  EarlyPlacement TarEnded();

 private:
  bool Stop();
  static bool Names(const std::string& line, const Member& m);
  bool Passes(const Member& m, uint64_t from, uint64_t to, bool placed);
  // The files that passed in the folder tar has left (for the member at
  // place next of the list), moved into place.
  void MoveIn(size_t next);
  // Member i is left for after tar: the folders it is in no longer change places.
  void Leave(size_t i, const std::string& folder);
  // The folder and those it is in hold what is not the stage's to give.
  void Spoilt(std::string folder);
  RestoreStage& stage_;
  TarProgress& tar_;
  GoodBlocks& good_;
  ListFacts facts_;
  EarlyPlacement done_;
  std::vector<std::pair<size_t, Member>> passed_;  // of one folder, the one tar is in
  std::string folder_;                             // of those
  std::unordered_set<std::string> whole_;          // the folders that may change places
  using Runs = std::vector<std::pair<size_t, size_t>>;
  std::vector<std::pair<std::string, Runs>> exchanges_;  // to be made once tar ends: folder, its files
  bool stopped_ = false, first_ = true;
  uint64_t headerEnd_ = 0;  // of the member before
};

}  // namespace zobtape
