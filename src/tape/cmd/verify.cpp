// zob-tape verify: first the archives of a drive against their own record
// (the catalogue's digests, the index's members and their metadata), which
// any damage fails whatever the disk holds; then against the disk, where a
// difference is a change made since the back-up and only reported. The
// run's flow: the drive, the cartridge and its records, each archive in
// turn, the verdict.
#include "tape/cmd/verify_run.h"

#include <iostream>

#include "tape/format/error.h"
#include "tape/format/figures.h"
#include "tape/format/label.h"

namespace zobtape {
namespace {

char DriveOf(const Entry& e) {
  if (e.index) return e.index->drive;
  if (e.record) return e.record->drive;
  return 0;
}

// What is wrong with the cartridge's list of archives of drive letter.
std::vector<std::string> ListFaults(const Contents& c, char letter) {
  std::vector<std::string> faults;
  if (c.catalogueDamaged) faults.push_back("the catalogue of the cartridge is damaged");
  for (const Entry& e : c.entries) {
    // A later part of a back-up is checked with the cartridge it starts on.
    if (e.record && e.record->part > 1) continue;
    const std::string n = "archive " + std::to_string(e.number);
    char d = DriveOf(e);
    if (d != 0 && d != letter) continue;
    if (e.archiveMissing)
      faults.push_back(n + " (drive " + std::string(1, letter) + ":) is missing from the cartridge");
    if (e.record && e.index && !e.record->date.empty() &&
        (e.record->date != e.index->date || e.record->drive != e.index->drive ||
         e.record->modified != e.index->modified || e.record->set != e.index->set))
      faults.push_back(n + ": its record in the catalogue does not agree with its list of members");
    if (e.indexMissing)
      faults.push_back(n + ": its list of members is missing");
    else if (e.indexAltered)
      faults.push_back(n + ": its list of members is not the one recorded");
    else if (!e.index)
      faults.push_back(n + " has no readable list of members");
  }
  return faults;
}

// The complete back-ups of the drive that begin on the cartridge, in order.
std::vector<const Entry*> BackUpsOf(const Contents& contents, char letter) {
  std::vector<const Entry*> mine;
  for (const auto& e : contents.entries)
    if (e.index && e.index->drive == letter && e.index->complete) mine.push_back(&e);
  return mine;
}

}  // namespace

// Reads the command line and locks the drive; nothing when the
// verification may go on, else its exit status.
std::optional<int> VerifyRun::Start(const std::vector<std::string>& operands) {
  std::string reason = "Bad command line: ";
  try {
    if (operands.size() != 1) throw BadInput("verify takes a drive letter");
    t_ = DriveTarget(operands[0], false);
    reason = "The tape drive cannot be used: ";
    drive_ = ResolveDrive();
  } catch (const BadInput& bad) {
    Terminated(s_, "Verify", reason + bad.what(), {});
    std::cerr << "zob-tape: " << bad.what() << "\n";
    return kExitBadInput;
  }
  try {
    lock_ = std::make_unique<DriveLock>(drive_);
  } catch (const TapeError& e) {
    return RefusedForABusyDrive(s_, "Verify", e.what(), "verify again");
  }
  return std::nullopt;
}

int VerifyRun::Run(const std::vector<std::string>& operands) {
  if (auto end = Start(operands)) return *end;
  if (auto end = ReadCartridge()) return *end;
  const std::vector<const Entry*> mine = BackUpsOf(contents_, t_.letter);
  if (mine.empty()) return NoBackUpHere();
  dir_ = t_.dir.empty() ? mine.back()->index->dir : t_.dir;
  s_.Row(kRowTitle,
         std::string(" zob-tape   Verification of drive ") + t_.letter + ":  " + Shorten(dir_, 40));
  if (auto end = Connect()) return *end;
  if (auto end = CheckArchives(mine)) return *end;
  return Verified(mine.size());
}

// The cartridge's label and contents, read; a failure when there is none
// or its records are damaged.
std::optional<int> VerifyRun::ReadCartridge() {
  medium_ = OpenMedium(drive_);
  if (auto why = medium_->WhyNotReady(Access::Read))
    return Fail("No cartridge to verify.",
                {*why, "Insert the cartridge that was written, then verify again."});
  auto label = medium_->ReadLabel();
  s_.Row(kRowCartridge, " Cartridge " + Shorten(medium_->CartridgeName(), 40) + "  " +
                            (label ? SetName(label->set) : std::string("(no label)")));
  contents_ = medium_->ReadContents();
  std::vector<std::string> listFaults = ListFaults(contents_, t_.letter);
  if (!label && medium_->LabelDamaged())
    listFaults.insert(listFaults.begin(), "the label of the cartridge is damaged");
  if (!listFaults.empty()) return Fail("Verification failed: the cartridge is damaged.", listFaults);
  return std::nullopt;
}

// The drive has no back-up that begins on this cartridge: at most a later
// part of one.
int VerifyRun::NoBackUpHere() {
  for (const auto& e : contents_.entries)
    if (e.record && e.record->part > 1 && e.record->drive == t_.letter)
      return Fail(
          std::string("No back-up of drive ") + t_.letter + ": begins on this cartridge.",
          {"It holds part " + std::to_string(e.record->part) +
               " of one that begins on another cartridge of the set.",
           "Insert the set's first cartridge, then verify again: the verification reads every part."});
  return Fail(std::string("No back-up of drive ") + t_.letter + ": on this cartridge.",
              {"Insert the cartridge that holds it, then verify again."});
}

// A drive on another machine is compared with by tar there, fed the
// archive over the connection.
std::optional<int> VerifyRun::Connect() {
  std::optional<zob::RemoteFolder> remote;
  try {
    remote = RemoteFolderOf(dir_);
  } catch (const BadInput& bad) {
    return Fail("Verification failed.", {bad.what()});
  }
  if (!remote) return std::nullopt;
  try {
    link_ = std::make_unique<RemoteLink>(*remote);
  } catch (const TapeError& e) {
    return Fail(std::string("Drive ") + t_.letter + ": on " + remote->host + " cannot be verified.",
                {e.what()});
  }
  return std::nullopt;
}

// Each archive in turn, Esc heard between them; the first that fails ends
// the verification.
std::optional<int> VerifyRun::CheckArchives(const std::vector<const Entry*>& mine) {
  keys_ = std::make_unique<CancelKeys>();
  for (size_t k = 0; k < mine.size(); ++k) {
    std::vector<std::string> faults = CheckArchive(*mine[k], k, mine.size());
    Draw({});
    if (cancelled_) return Terminated(s_, "Verify", "Cancelled by the user.", {}, Ending::Cancelled);
    if (!faults.empty()) {
      std::vector<std::string> why = {"Archive " + std::to_string(mine[k]->number) +
                                      " does not hold what was backed up:"};
      why.insert(why.end(), faults.begin(), faults.end());
      keys_.reset();
      return Fail("Verification failed: the archive is damaged.", why);
    }
  }
  keys_.reset();
  return std::nullopt;
}

// The verdict, and below it the members that changed: while they were
// backed up, then since.
int VerifyRun::Verified(size_t archives) {
  s_.Row(kRowStatus, "  Verified " + std::to_string(archives) + " archive" + (archives == 1 ? "" : "s") +
                         " of drive " + std::string(1, t_.letter) +
                         ": the cartridge holds what was backed up.");
  int row = kRowNotes;
  ListChanges(row, "  Read while it changed at the back-up (its copy may never have been whole):", changing_);
  ListChanges(row, "  Changed on disk since the back-up (this is no fault of the cartridge):", changed_);
  s_.MoveTo(kRowLast, 1);
  s_.Flush();
  return kExitDone;
}

// A heading and the changes under it, from row on, as many as the screen
// has rows for.
void VerifyRun::ListChanges(int& row, const std::string& heading, const Changes& changes) {
  if (changes.count == 0 || row >= kRowLast) return;
  s_.Row(row++, heading);
  for (const auto& c : changes.shown) {
    if (row >= kRowLast) break;
    s_.Row(row++, "    " + Shorten(c, 74));
  }
}

void VerifyRun::Draw(const std::string& now) {
  double secs = std::chrono::duration<double>(Clock::now() - start_).count();
  s_.Figure(kRowBytes, "Bytes checked", WithCommas(checkedBytes_ + pendingBytes_) + " ");
  s_.Figure(kRowFiles, "Members checked", WithCommas(checkedMembers_));
  s_.Figure(kRowRate, "Rate",
            secs > 0.2 ? Rate(static_cast<double>(checkedBytes_ + pendingBytes_) / secs) : "-");
  s_.Figure(kRowLeft, "Changed on disk since the back-up", WithCommas(changed_.count));
  s_.Row(kRowNow, now.empty() ? std::string() : "  " + Shorten(now, 76));
  s_.Flush();
}

int Verify(const std::vector<std::string>& operands) {
  Screen s;
  s.Clear();
  s.Row(kRowTitle, " zob-tape   Verification");
  s.Flush();
  try {
    return VerifyRun(s).Run(operands);
  } catch (const TapeError& e) {
    return Terminated(s, "Verify", "Verification failed.", {e.what()});
  }
}

}  // namespace zobtape
