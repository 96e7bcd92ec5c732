// An archive read whole into a stage inside the target, its members
// moved into place while tar runs or after, as their checks allow.
#include "tape/cmd/restore_run.h"

namespace zobtape::restoring {
namespace {

// What the placing needs to know of an archive's member list.
ListFacts FactsOf(const Entry& e) {
  ListFacts facts;
  (void)ForEachMember(e, [&](const Member& m) {
    facts.Add(m);
    return true;
  });
  return facts;
}

}  // namespace

// Whether members may be moved into place while tar runs: an archive file
// read through a pipe whose digest blocks are recorded.
bool RestoreRun::PlacesWhileTarRuns(const Entry& e) const {
  const ArchiveDigest* d = RecordedDigest(e);
  return medium_.HoldsFiles() && !Spans(e) && d && !d->blocks.empty();
}

// The archive extracted into the stage while what tar is done with is
// moved into place (PlaceWhileTarRuns).
RestoreRun::Extraction RestoreRun::ExtractPlacing(const Entry& e, const std::string& archive,
                                                  RestoreStage& stage, const Selection& sel,
                                                  EarlyPlacement& early) {
  GoodBlocks good(*RecordedDigest(e));
  std::vector<std::string> argv = TarExtract("-", stage.Path(), sel.TarNames(), false, KeepsOwners());
  argv.insert(argv.begin() + 2, "--verbose");
  TarOver how;
  how.blockHashed = [&](uint64_t block, const std::string& hex) { good.Hashed(block, hex); };
  how.reading = [&](bool compressed, const std::vector<FrameSizes>& frames) {
    if (compressed) good.Compressed(frames);
  };
  how.run = [&](const std::vector<std::string>& args, const ChildIo& io) {
    TarProgress tar(args, io);
    stage.TarRuns();
    PlaceWhileTarRuns placer(stage, tar, good, FactsOf(e));
    (void)ForEachMember(e, [&](const Member& m) { return placer.Take(m); });
    placer.ListEnded();
    Result r = tar.Finish();
    stage.TarEnded();
    early = placer.TarEnded();
    return r;
  };
  PipedTar run = TarOverArchive(drive_, e, archive, argv, how);
  ReportReading(run.faults, run.notes);
  return Extraction{std::move(run.tar), std::move(run.damage)};
}

// The archive (or what the names select) extracted into a stage inside
// the target; what the damage found on the way does not touch is then
// moved into place. A modified back-up's folders are renamed as its
// records say, and what they no longer held removed as far as allowed.
void RestoreRun::RestoreWhole(const Entry& e, std::string& archive, const std::string& target,
                              const Selection& sel) {
  const std::string n = "archive " + std::to_string(e.number);
  const bool incremental = e.index->modified && rq_.names.empty();
  std::optional<FolderRecords> records;
  if (incremental) records = ReadFolderRecords(e, archive);
  RestoreStage stage(target);
  if (!KeepsOwners()) stage.DropSetIds();
  EarlyPlacement early;
  const Extraction x = !records && sel.asked.empty() && PlacesWhileTarRuns(e)
                           ? ExtractPlacing(e, archive, stage, sel, early)
                           : Extract(e, archive, stage.Path(), sel.TarNames());
  if (!x.tar.err.empty()) std::fputs(x.tar.err.c_str(), stderr);
  if (records) ApplyRenames(stage.Target(), *records);
  const size_t left = PlaceMembers(e, stage, sel, x.damage, early);
  stage.FinishFolders();
  if (records) RemoveDeleted(stage, *records, target);
  if (x.tar.status != 0 && left == 0)
    Problem("tar ended with exit status " + std::to_string(x.tar.status) + " restoring " + n);
  if (x.tar.status != 0 || left != 0 || !rq_.names.empty()) return;
  if (!e.index->modified)
    NoteRestoredFull(e, target);
  else
    NoteChainGrows(e, target);
}

// Each member asked for moved from the stage into place, unless damage
// touches it or the stage does not hold it as the member list says; those
// are named. The member list is read again rather than held.
size_t RestoreRun::PlaceMembers(const Entry& e, RestoreStage& stage, const Selection& sel,
                                const Damage& damage, const EarlyPlacement& early) {
  const std::string n = "archive " + std::to_string(e.number);
  size_t left = 0;
  std::deque<size_t> judged;  // the places in the list of the members judge holds
  MemberDamage judge(damage, [&](const Member& m, bool damaged) {
    const size_t i = judged.front();
    judged.pop_front();
    if (!early.LeftForLater(i)) {  // moved into place while tar ran, or tried
      if (auto it = early.notPlaced.find(i); it != early.notPlaced.end()) {
        Problem(m.name + ": not restored: " + it->second);
        ++left;
      }
      return;
    }
    if (!sel.Wants(m)) return;
    if (RefusedDevice(m)) {
      ++left;
    } else if (damaged) {
      NameDamaged(stage, m);
      ++left;
    } else if (!stage.Holds(m)) {
      Problem("not restored from " + n + ": " + m.name);
      ++left;
    } else if (auto why = stage.Place(m)) {
      Problem(m.name + ": not restored: " + *why);
      ++left;
    }
  });
  std::string listDamage;
  size_t index = 0;
  const bool read = ForEachMember(
      e,
      [&](const Member& m) {
        const size_t i = index++;
        if (m.type != kUncertain) {
          judged.push_back(i);
          judge.Add(m);
        } else if (sel.Wants(m)) {
          PlaceChanging(stage, m, damage);
        }
        return true;
      },
      &listDamage);
  judge.Finish();
  if (!read) {
    Problem(n + ": its list of members is damaged" + DamageNote(listDamage) +
            "; what it lists after the damage is not restored");
    ++left;
  }
  return left;
}

// A member tar read while it changed: its copy may never have been on
// disk whole. It is named, and put in place only where nothing is.
void RestoreRun::PlaceChanging(RestoreStage& stage, const Member& m, const Damage& damage) {
  if (!stage.Holds(m)) return;  // the back-up could not tell whether it holds it
  const std::string why =
      m.name + ": read while it changed at the back-up, its copy may never have been whole";
  if (damage.Any() || stage.InTarget(m))
    return Problem(why + "; not restored, the file on disk is unchanged");
  if (auto wrong = stage.Place(m)) return Problem(m.name + ": not restored: " + *wrong);
  Problem(why + "; restored as it is");
}

void RestoreRun::NameDamaged(RestoreStage& stage, const Member& m) {
  // What it holds is judged on its own; the folders on its way are made.
  if (IsDirectory(m))
    return Problem(m.name + ": damaged in the archive: the folder's mode, owner and times are not restored");
  Problem(m.name + ": damaged in the archive, not restored" +
          (stage.InTarget(m) ? "; the file on disk is unchanged" : ""));
}

}  // namespace zobtape::restoring
