// A restore's private folder inside its target. tar extracts into it;
// only what passed every check (its bytes' digest, its size, its kind) is
// then moved into place beneath the target, one member at a time and
// without following a link, so that damaged bytes never replace a file,
// a cut archive leaves no part of one, and nothing is written outside the
// target whatever is already in it. A file replaces its older copy in one
// rename.
#pragma once
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "tape/io/beneath.h"
#include "tape/format/listing.h"

namespace zobtape {

// The name the stage folders start with; a restore's own checks pass them by.
inline constexpr const char* kStagePrefix = ".zob-tape-restore-";

class RestoreStage {
 public:
  // Throws TapeError when the folder cannot be made.
  explicit RestoreStage(const std::string& target);
  ~RestoreStage();  // removes the folder and what is left in it
  RestoreStage(const RestoreStage&) = delete;
  RestoreStage& operator=(const RestoreStage&) = delete;

  const std::string& Path() const { return path_; }
  std::string Name() const;  // its name in the target
  // Whether the stage holds m as its member list says: a folder, a file of
  // its size, a link, or (other kinds) something.
  bool Holds(const Member& m);
  // Whether something of m's name is in the target (no link followed).
  bool InTarget(const Member& m);
  // Moves m into its place beneath the target; why not, when it cannot be
  // (a link on its way, a folder that is not empty in its place).
  std::optional<std::string> Place(const Member& m);
  // m's path beneath the target ("" for the target itself); nothing when
  // it leads out of it.
  std::optional<std::string> RelOf(const Member& m);
  // Whether something of that path is in the target (no link followed).
  bool InTarget(const std::string& rel);
  // Whether the stage holds m as listed, as Holds, made ready to be moved
  // with the folder it is in: its set-IDs dropped as Place drops them, a
  // time the archive cannot hold given.
  bool ReadyToMoveWithItsFolder(const Member& m);
  // Whether the last Place made the member's folder in the target (nothing
  // of its name was there).
  bool PlaceMadeAFolder() const { return madeFolder_; }
  // Once tar has ended: the folder at rel in the stage, with all it holds,
  // and the one of its name in the target (empty folders a restore made)
  // change places, in one rename. Why not, when it cannot be done.
  std::optional<std::string> Exchange(const std::string& rel);
  // Removes the stage, then gives each folder placed the mode, owner and
  // times the archive holds; once, after the last Place.
  void FinishFolders();
  // Members are placed while tar still extracts into the stage: the
  // folders placed get their mode and times from it once tar has ended
  // (which gives a folder's last), told by TarEnded.
  void TarRuns() { tarRuns_ = true; }
  void TarEnded();
  Beneath& Target() { return target_; }
  // Files placed from now on lose their set-user-ID and set-group-ID bits.
  void DropSetIds() { dropSetIds_ = true; }

 private:
  struct Folder {
    std::string rel;
    struct stat st;
    bool whileTarRan = false;
    std::optional<struct timespec> mtime;   // from the member list, not from tar
    std::optional<struct timespec> listed;  // the member list's, when placed while tar ran
  };
  // m's name: of a link whose member line reads more than one way, the
  // reading that the stage holds.
  std::string PathOf(const Member& m);
  bool HoldsReading(const Member& m, const std::string& path, const std::string& target);
  void Remove();
  Beneath target_;
  std::string path_;
  std::optional<Beneath> stage_;
  std::vector<Folder> folders_;
  std::vector<std::string> stageFolders_;  // placed, in the order of the list
  bool dropSetIds_ = false;
  bool tarRuns_ = false;
  bool madeFolder_ = false;
  struct timespec made_ {};  // when the stage was made
};

}  // namespace zobtape
