// The members asked for read from their places in the archive alone.
#include "tape/cmd/restore_run.h"

namespace zobtape::restoring {

// Whether every member may be read from its place; a note says why not.
bool RestoreRun::AllReadStraight(const Entry& e, const std::vector<Member>& members) {
  // A tape of another machine is read through tar's protocol alone.
  if (members.empty() || drive_.remote) return false;
  for (const Member& m : members)
    if (auto why = WhyNotStraight(m)) {
      std::printf("Note: %s is not read from its place in archive %d: %s; the whole archive is read.\n",
                  Printable(m.name).c_str(), e.number, Printable(*why).c_str());
      return false;
    }
  return true;
}

// Where the archive's bytes are, and what their record says of them.
ArchivePlace RestoreRun::PlaceOf(const Entry& e) const {
  ArchivePlace place;
  place.device = drive_.kind == DriveSpec::Device;
  if (e.record && medium_.HoldsFiles()) {
    place.digest = e.record->digest;
    place.compressed = e.record->compression == Compression::Zstd;
  }
  return place;
}

// Of a back-up that spans cartridges, m read from the cartridges that hold
// it alone: one at its place in its part, or the parts it goes on over
// read in turn. m's block becomes its place in what is read. Throws
// TapeError.
ArchivePlace RestoreRun::PlaceInParts(const Entry& e, const std::string& archive, const ArchivePlace& place,
                                      Member& m) {
  ArchivePlace here = place;
  std::optional<ArchivePart> part = PartHolding(*e.index, m);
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
    m.block -= part->tarStart / kTarBlock;
  } else if (part) {
    const ArchiveFile file = FilesOfParts(drive_, e, archive, {*part}).front();
    here.path = file.path;
    here.digest = file.entry.record->digest;
    here.compressed = file.entry.record->compression == Compression::Zstd;
    m.block -= part->tarStart / kTarBlock;
  } else {
    here = PlaceOfParts(drive_, e, archive, PartsOfMember(*e.index, m));
  }
  return here;
}

// What tar extracted of m into the stage moved into place, unless damage
// or a fault kept it from being what the list says; false for a device
// file that is not made.
bool RestoreRun::PlaceStraight(RestoreStage& stage, const Member& m, const StraightRestore& s,
                               const std::string& n) {
  if (!s.tar.err.empty()) std::fputs(s.tar.err.c_str(), stderr);
  for (const auto& p : s.problems) Problem(n + ": " + p);
  if (RefusedDevice(m)) return false;
  if (!s.problems.empty())
    NameDamaged(stage, m);
  else if (!stage.Holds(m))
    Problem("not restored from " + n + ": " + m.name);
  else if (auto why = stage.Place(m))
    Problem(m.name + ": not restored: " + *why);
  else if (s.tar.status != 0)
    Problem("tar ended with exit status " + std::to_string(s.tar.status) + " restoring " + n);
  return true;
}

// On a tape, the next member is read from the start of the archive's file
// again (on the set's first cartridge); false when it cannot be.
bool RestoreRun::BackToTheStart(const Entry& e, std::string& archive, bool more) {
  if (Spans(e)) {
    try {
      archive = TapeAtPart(drive_, e, e.index->parts.front(), AskAtTheTerminal());
    } catch (const TapeError& err) {
      Problem(err.what());
      return false;
    }
  } else if (more) {
    archive = medium_.PrepareRead(e);
  }
  return true;
}

// Each member asked for read from its place alone, when every name
// selects one member; false when the archive is to be read whole instead
// (before anything was extracted, or to go over what was).
bool RestoreRun::RestoreStraight(const Entry& e, std::string& archive, const std::string& target,
                                 const Selection& sel) {
  const std::vector<Member> members = sel.Straight();
  if (!AllReadStraight(e, members)) return false;
  const std::string n = "archive " + std::to_string(e.number);
  ArchivePlace place = PlaceOf(e);
  RestoreStage stage(target);
  if (!KeepsOwners()) stage.DropSetIds();
  size_t done = 0;
  for (const Member& m : members) {
    place.path = archive;
    ArchivePlace here = place;
    Member at = m;
    if (Spans(e)) try {
        here = PlaceInParts(e, archive, place, at);
      } catch (const TapeError& err) {
        Problem(std::string(err.what()) + ": " + m.name + " is not restored");
        continue;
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
    if (!PlaceStraight(stage, m, s, n)) continue;
    if (place.device && !BackToTheStart(e, archive, ++done < members.size())) return true;
  }
  return true;
}

}  // namespace zobtape::restoring
