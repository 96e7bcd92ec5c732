// zob-tape restore: brings archives back and then checks that everything
// asked for is on disk; what is not is named and the exit status is 1.
#include "tape/cmd/restore_run.h"

namespace fs = std::filesystem;

namespace zobtape {
namespace restoring {
namespace {

bool Complete(const Entry& e) { return !e.index || e.index->complete; }

// The members of an archive whose index is lost, from the archive itself.
// This list is held in memory (the archive's own listing is all there is),
// and its members have no recorded places: they are restored by reading
// the archive whole.
std::optional<Index> RebuildIndex(const std::string& archive, char drive) {
  Result r = RunToEnd(TarList(archive));
  if (r.status != 0) return std::nullopt;
  Index x;
  x.drive = drive;
  for (auto line : SplitLines(r.out))
    if (auto m = ParseListingLine(line)) x.members.push_back(std::move(*m));
  if (x.members.empty()) return std::nullopt;
  return x;
}

}  // namespace

char DriveOf(const Entry& e) {
  if (e.index) return e.index->drive;
  if (e.record) return e.record->drive;
  return 0;
}

std::string DescribePlaces(const std::vector<std::pair<char, int>>& places, bool drives) {
  std::string out = places.size() == 1 ? "archive " : "archives ";
  for (size_t i = 0; i < places.size(); ++i) {
    const bool first = i == 0 || places[i - 1].first != places[i].first;
    const bool last = i + 1 == places.size() || places[i + 1].first != places[i].first;
    out += (first ? (i == 0 ? "" : ", ") : " and ") + std::to_string(places[i].second);
    if (last && drives) out += std::string(" (drive ") + places[i].first + ":)";
  }
  return out;
}

// The latest complete archive of each drive, or the one asked for. The
// latest one missing is a fault, not a reason to bring back an older copy.
std::map<char, Entry*> RestoreRun::Choose(Contents& c) {
  std::map<char, Entry*> chosen;
  for (auto& e : c.entries) {
    if (rq_.archive && e.number != rq_.archive) continue;
    char d = DriveOf(e);
    if (d == 0) {
      if (rq_.archive)
        throw TapeError("archive " + std::to_string(e.number) + " has no readable list of members");
      Problem("archive " + std::to_string(e.number) + " has no readable list of members: it is not restored");
      continue;
    }
    if (rq_.drive && d != *rq_.drive) continue;
    if (!Complete(e)) continue;
    chosen[d] = &e;
  }
  if (rq_.archive && chosen.empty())
    throw BadInput("no archive " + std::to_string(rq_.archive) + " on this cartridge");
  return chosen;
}

// The folder an archive goes into: --to (with a folder per drive when
// there are several), else the drive's directory; nothing when there is
// none.
std::optional<std::string> RestoreRun::TargetOf(char letter, const Index& index, size_t drives) {
  std::string target = rq_.to;
  if (!target.empty()) return drives > 1 ? target + "/" + letter : target;
  target = DriveDirFromEnv(letter);
  if (target.empty()) target = index.dir;
  if (target.empty()) {
    Problem(std::string("drive ") + letter + ": has no directory to restore into (set ZOB_DRIVE_" + letter +
            " or give --to)");
    return std::nullopt;
  }
  return target;
}

// The archive's list of members, rebuilt from the archive when it is lost.
bool RestoreRun::HaveIndex(Entry& e, const std::string& archive, char letter) {
  if (e.index) return true;
  std::printf("The list of members of archive %d is lost: rebuilding it from the archive.\n", e.number);
  e.index = RebuildIndex(archive, letter);
  if (e.index && e.record) {  // what the catalogue recorded of it
    e.index->date = e.record->date;
    e.index->modified = e.record->modified;
    e.index->set = e.record->set;
  }
  if (e.index && e.index->date.empty()) e.index->date = "a date not known";
  if (e.index) return true;
  Problem("archive " + std::to_string(e.number) +
          " cannot be read to rebuild its list of members: nothing of it is restored");
  return false;
}

void RestoreRun::RestoreOne(char letter, Entry& e, size_t drives) {
  const std::string n = "archive " + std::to_string(e.number);
  if (e.archiveMissing) {
    Problem(n + " (the latest back-up of drive " + std::string(1, letter) +
            ":) is missing from the cartridge: nothing of it is restored; an older one can be asked for "
            "with --archive");
    return;
  }
  if (e.record && e.record->part > 1) {
    Problem(
        n + " is part " + std::to_string(e.record->part) + " of a back-up of drive " +
        std::string(1, letter) +
        ": that begins on another cartridge of the set: insert the set's first cartridge and restore again "
        "(it names the others it needs)");
    return;
  }
  std::string archive = medium_.PrepareRead(e);
  if (!HaveIndex(e, archive, letter)) return;
  auto target = TargetOf(letter, *e.index, drives);
  if (!target) return;
  if (zob::IsRemoteUrl(*target)) return RestoreToFarSide(letter, e, *target);
  std::error_code ec;
  fs::create_directories(*target, ec);
  if (ec) throw TapeError("cannot create " + *target + ": " + ec.message());
  std::printf("Restoring archive %d (drive %c:, %s back-up of %s) into %s\n", e.number, letter,
              e.index->modified ? "modified files" : "full", Printable(e.index->date).c_str(),
              Printable(*target).c_str());
  std::fflush(stdout);
  // Names asked for come from the chain of back-ups, not from one
  // archive laid over what is there.
  if (rq_.names.empty() && !BuildsOnWhatIsThere(e, *target)) return;
  auto sel = Select(e);
  // Many files are read in one pass over the archive, not each on its own.
  if (sel && ((exact_ && sel->asked.size() > kNamesLookedUp) || !RestoreStraight(e, archive, *target, *sel)))
    RestoreWhole(e, archive, *target, *sel);
  FollowChain(letter, e, archive, *target, sel);
}

// A name looked for in vain in every archive it could be in.
void RestoreRun::ReportNamesNotFound() {
  for (const auto& name : rq_.names) {
    auto it = lookedIn_.find(name);
    if (settled_.count(name) || it == lookedIn_.end()) continue;
    Problem("not in " + DescribePlaces(it->second, drives_ > 1) + ": " + name);
  }
}

int RestoreRun::Restore() {
  if (auto label = medium_.ReadLabel())
    cartridgeId_ = label->id;
  else if (medium_.LabelDamaged())
    std::printf("Note: the label of the cartridge is damaged; its archives are read as they are.\n");
  contents_ = medium_.ReadContents();
  if (contents_.catalogueDamaged)
    Problem("the catalogue of the cartridge is damaged: the archives are taken from their files");
  std::map<char, Entry*> chosen = Choose(contents_);
  if (chosen.empty() && problems_ == 0) throw BadInput("nothing to restore on this cartridge");
  drives_ = chosen.size();
  for (const auto& [letter, e] : chosen) RestoreOne(letter, *e, chosen.size());
  ReportNamesNotFound();
  for (const Elsewhere& x : elsewhere_) FromOtherCartridge(x);
  return problems_;
}

int RestoreRun::Run() {
  Restore();
  if (problems_ == 0) {
    std::printf("Done.\n");
    return kExitDone;
  }
  std::fprintf(stderr, "zob-tape: the restore is not complete: %d problem%s (see above)\n", problems_,
               problems_ == 1 ? "" : "s");
  return kExitEarly;
}

}  // namespace restoring

int Restore(const std::vector<std::string>& operands) {
  RestoreRequest rq = ParseRestore(operands);
  DriveSpec drive = ResolveDrive();
  DriveLock lock(drive);
  auto medium = OpenMedium(drive);
  if (auto why = medium->WhyNotReady(Access::Read)) throw TapeError("no tape: " + *why);
  return restoring::RestoreRun(drive, *medium, std::move(rq)).Run();
}

}  // namespace zobtape
