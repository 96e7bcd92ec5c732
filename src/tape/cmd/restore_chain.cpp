// What a modified back-up does not hold, from the full back-up it builds
// on, on this cartridge or another.
#include "tape/cmd/restore_run.h"

namespace zobtape::restoring {

// Where a modified back-up's bytes are, to read its folders' records; a
// back-up that spans cartridges has them read across its parts. Nothing
// (the fault told) when they cannot be found.
std::optional<ArchivePlace> RestoreRun::RecordsPlace(const Entry& e, const std::string& archive) {
  if (!(Spans(e) && medium_.HoldsFiles())) return PlaceOf(e);
  try {
    return SpannedPlace(drive_, e, archive);
  } catch (const TapeError& err) {
    Problem(std::string(err.what()) + ": what archive " + std::to_string(e.number) +
            " does not hold is not looked for in the back-ups it builds on");
    return std::nullopt;
  }
}

// Whether a name the modified back-up e does not hold is unchanged since
// the full back-up; when not, what became of it is told (or where it was
// looked for in vain noted).
bool RestoreRun::UnchangedSinceTheFull(char letter, const Entry& e, const Chain& chain, const AskedName& a,
                                       const TreeState& state) {
  if (state.kind == TreeState::Unchanged) return true;
  if (state.kind == TreeState::Unknown) {
    settled_.insert(a.name);
    Problem("cannot tell whether " + a.name + " is in the tree of archive " + std::to_string(e.number) +
            " (" + state.why +
            "): it is not restored; give --archive with an older back-up to restore its copy there");
    return false;
  }
  const OlderCopyPlace older = OlderCopy(contents_, chain, a.name);
  if (older.text.empty()) {  // in no back-up of the chain
    if (chain.full) lookedIn_[a.name].emplace_back(letter, chain.full->number);
    return false;
  }
  settled_.insert(a.name);
  Problem(a.name + " was deleted before archive " + std::to_string(e.number) + " (" + KindOf(e) + ")" +
          (older.known ? "" : ", or never backed up") + ": it is not restored; " + older.text);
  return false;
}

// The names unchanged since the full back-up, restored from it (on this
// cartridge, or later from the one it is on).
void RestoreRun::FromTheFull(char letter, const Chain& chain, const std::vector<std::string>& unchanged,
                             const std::string& target) {
  for (const auto& n : unchanged) settled_.insert(n);
  if (unchanged.empty()) return;
  if (chain.full)
    problems_ += FromFull(medium_, letter, chain.full->number, unchanged, target, false);
  else
    elsewhere_.push_back({letter, *chain.elsewhere, unchanged, target, {}, std::nullopt});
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
  std::optional<ArchivePlace> place = RecordsPlace(e, archive);
  if (!place) return;
  std::vector<std::string> unchanged;
  for (const AskedName& a : names) {
    if (place->device) archive = medium_.PrepareRead(e);
    place->path = archive;
    if (UnchangedSinceTheFull(letter, e, chain, a, StateInTree(e, *place, a.path, a.name)))
      unchanged.push_back(a.name);
  }
  FromTheFull(letter, chain, unchanged, target);
  if (!folders.empty()) {
    if (place->device) archive = medium_.PrepareRead(e);
    place->path = archive;
    FromFolders(letter, e, chain, *place, folders, target);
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

}  // namespace zobtape::restoring
