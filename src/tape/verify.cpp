// zob-tape verify: first the archives of a drive against their own record
// (the catalogue's digests, the index's members and their metadata), which
// any damage fails whatever the disk holds; then against the disk, where a
// difference is a change made since the back-up and only reported.
#include <chrono>
#include <iostream>
#include <map>
#include <set>

#include "tape/archive_reader.h"
#include "tape/commands.h"
#include "tape/drive_target.h"
#include "tape/error.h"
#include "tape/lock.h"
#include "tape/medium.h"
#include "tape/report.h"
#include "tape/tar_output.h"
#include "tape/tar_run.h"
#include "tape/text.h"

namespace zobtape {
namespace {

using Clock = std::chrono::steady_clock;

// The index's letter wins over the record's; 0 means that neither is there to tell the drive.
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
    const std::string n = "archive " + std::to_string(e.number);
    char d = DriveOf(e);
    // An entry whose drive is unknown (0) is kept, so its faults count against whichever drive is
    // being verified.
    if (d != 0 && d != letter) continue;
    if (e.archiveMissing) faults.push_back(n + " (drive " + std::string(1, letter) + ":) is missing from the cartridge");
    // At most one of these three is reported for an entry, the most telling first, but it can
    // follow the fault of a missing archive above.
    if (e.indexMissing) faults.push_back(n + ": its list of members is missing");
    else if (e.indexAltered) faults.push_back(n + ": its list of members is not the one recorded");
    else if (!e.index) faults.push_back(n + " has no readable list of members");
  }
  return faults;
}

// Turns a comparison into messages; an empty list means that the bytes match. The entry must have
// a record with a digest, as both are dereferenced unchecked.
std::vector<std::string> DigestFaults(const Entry& e, const DigestComparison& c) {
  const ArchiveDigest& recorded = *e.record->digest;
  if (c.matches) return {};
  const std::string n = "archive " + std::to_string(e.number);
  std::vector<std::string> faults;
  if (c.lengthDiffers)
    faults.push_back(n + " does not hold the " + WithCommas(recorded.bytes) + " bytes that were written");
  for (size_t b : c.damagedBlocks) faults.push_back(n + ": damaged bytes in " + DescribeBlock(recorded, b));
  // A mismatch with neither a wrong length nor a damaged block must still give a fault, or the
  // caller would take the empty list for a match.
  if (faults.empty()) faults.push_back(n + ": its bytes are not those written");
  return faults;
}

// One verification from command line to result, meant to be run once: Run calls Start, then
// CheckArchive for each archive, and the counts and changed_ add up over all of them.
class VerifyRun {
 public:
  explicit VerifyRun(Screen& s) : s_(s) {}
  int Run(const std::vector<std::string>& operands);

 private:
  int Fail(const std::string& reason, const std::vector<std::string>& notes) {
    return Terminated(s_, "Verify", reason, notes);
  }
  std::optional<int> Start(const std::vector<std::string>& operands);
  std::vector<std::string> CheckArchive(const Entry& e, size_t k, size_t of);
  std::vector<std::string> SortDifferences(const Comparison& cmp, bool digested,
                                           const std::set<std::string>& inDamage);
  void Draw(const std::string& now);

  Screen& s_;
  Target t_;
  DriveSpec drive_;
  // Declared before medium_ and so destroyed after it: the drive stays locked until the medium has
  // been let go.
  std::unique_ptr<DriveLock> lock_;
  std::unique_ptr<Medium> medium_;
  std::string dir_;
  std::vector<std::string> changed_;
  // The checked figures are running totals (the bytes of archives whose tar run has ended), the
  // pending ones belong to the archive being read. Draw shows their sum.
  uint64_t checkedMembers_ = 0, checkedBytes_ = 0, pendingBytes_ = 0, pendingChanges_ = 0;
  Clock::time_point start_ = Clock::now();
  // Set by Run just before the first archive; CheckArchive dereferences it, so it must not be
  // called earlier.
  std::unique_ptr<CancelKeys> keys_;
  bool cancelled_ = false;
};

void VerifyRun::Draw(const std::string& now) {
  double secs = std::chrono::duration<double>(Clock::now() - start_).count();
  s_.Figure(kRowBytes, "Bytes checked", WithCommas(checkedBytes_ + pendingBytes_) + " ");
  s_.Figure(kRowFiles, "Members checked", WithCommas(checkedMembers_));
  // In the first 0.2 seconds a dash stands in for the rate, which also keeps a time near zero out
  // of the division.
  s_.Figure(kRowRate, "Rate",
            secs > 0.2 ? Rate(static_cast<double>(checkedBytes_ + pendingBytes_) / secs) : "-");
  s_.Figure(kRowLeft, "Changed on disk since the back-up", WithCommas(changed_.size() + pendingChanges_));
  s_.Row(kRowNow, now.empty() ? std::string() : "  " + Shorten(now, 76));
  s_.Flush();
}

// What tar --compare found different: a change on the disk since the
// back-up, or where the archive is damaged. The digest tells that a block
// is damaged; a member in it whose bytes differ from the disk's (its size
// and time the same) is where. Without a digest, such a member was damaged
// on the cartridge.
std::vector<std::string> VerifyRun::SortDifferences(const Comparison& cmp, bool digested,
                                                    const std::set<std::string>& inDamage) {
  std::vector<std::string> faults;
  // Directory names without their trailing slash, "docs/" as "docs", to match the names looked up
  // below; a lone "/" stays. A directory never counts as damaged contents here.
  std::set<std::string> directories;
  for (const Member& m : cmp.listed)
    if (IsDirectory(m))
      directories.insert(m.name.size() > 1 && m.name.back() == '/' ? m.name.substr(0, m.name.size() - 1) : m.name);
  for (const auto& [name, why] : cmp.differences) {
    const bool contents = why.count("Contents differ") && !directories.count(name);
    const bool sameOnDisk = !why.count("Mod time differs") && !why.count("Size differs");
    // With a digest, differing contents at the same size and time are damage only if the member
    // lies in a damaged block; elsewhere they are a change on disk. A member whose time differs as
    // well is listed as changed even inside a damaged block, where the digest has already given
    // the fault.
    if (contents && sameOnDisk && (!digested || inDamage.count(name))) {
      faults.push_back("damaged contents in the archive: " + name);
      continue;
    }
    std::string text = name + ":";
    for (const auto& w : why) text += " " + w + ";";
    // Drops the last semicolon, so two reasons read "name: one; two".
    text.pop_back();
    changed_.push_back(text);
  }
  return faults;
}

// The faults of one archive; the changes on disk go to changed_.
std::vector<std::string> VerifyRun::CheckArchive(const Entry& e, size_t k, size_t of) {
  s_.Row(kRowStatus, "  Verifying archive " + std::to_string(e.number) + " (" + std::to_string(k + 1) +
                         " of " + std::to_string(of) + ", " + (e.index->modified ? "modified files" : "full") +
                         ", " + e.index->date + ")  (Esc cancels)");
  std::string archive = medium_->PrepareRead(e);
  // Without a recorded digest, or on a medium that does not hold files, the check rests on tar
  // alone and SortDifferences judges more strictly.
  const bool digested = e.record && e.record->digest && medium_->HoldsFiles();
  std::optional<DigestComparison> digest;
  // The file is digested with the recorded block size, so that block numbers mean the same on both
  // sides.
  if (digested) digest = CompareDigests(*e.record->digest, DigestOfFile(archive, e.record->digest->blockSize));
  std::vector<std::string> faults;
  if (digest) faults = DigestFaults(e, *digest);

  Comparison cmp;
  TarCallbacks cb;
  cb.outLine = [&](const std::string& l) {
    size_t before = cmp.listed.size();
    cmp.TakeOut(l);
    // A line of output need not add a member, so the growth of the list is counted and not the
    // lines.
    checkedMembers_ += cmp.listed.size() - before;
  };
  cb.errLine = [&](const std::string& l) { cmp.TakeErr(l, archive); };
  // Overwrites the pending figures with this archive's totals so far; nothing is added up here, so
  // any number of ticks is harmless.
  cb.tick = [&] {
    pendingChanges_ = cmp.differences.size();
    pendingBytes_ = cmp.bytes;
    Draw(UnquoteTarName(cmp.lastName));
  };
  TarOutcome tar = RunTarLoop(TarCompare(archive, dir_), *keys_, cb);
  checkedBytes_ += cmp.bytes;
  // Cleared once the bytes are in the total, or the next Draw would count them twice. The pending
  // changes give way to those that SortDifferences puts in changed_.
  pendingChanges_ = pendingBytes_ = 0;
  // The empty list returned here does not mean a sound archive: Run must look at cancelled_ first.
  // The partial listing is not held against the index, where unread members would look missing.
  if (tar.cancelled) {
    cancelled_ = true;
    return {};
  }
  if (!tar.startError.empty()) cmp.archiveErrors.push_back(tar.startError);
  std::vector<std::string> members = CheckMembers(e.index->members, cmp.listed);

  faults.insert(faults.end(), cmp.archiveErrors.begin(), cmp.archiveErrors.end());
  faults.insert(faults.end(), members.begin(), members.end());
  // The bare exit status is a last resort, for when nothing else explains it. A problem on the
  // disk does explain it, and is no fault of the archive.
  if (tar.status >= 2 && cmp.archiveErrors.empty() && cmp.diskProblems.empty() && members.empty() &&
      faults.empty())
    faults.push_back("tar ended with exit status " + std::to_string(tar.status));

  // The members that lie in damaged blocks; left empty without a digest, when SortDifferences does
  // not consult it.
  const std::set<std::string> inDamage =
      digest ? MembersIn(*e.record->digest, digest->damagedBlocks, cmp.listed) : std::set<std::string>{};
  std::vector<std::string> damaged = SortDifferences(cmp, digested, inDamage);
  faults.insert(faults.end(), damaged.begin(), damaged.end());
  changed_.insert(changed_.end(), cmp.diskProblems.begin(), cmp.diskProblems.end());
  return faults;
}

// Reads the command line and locks the drive; nothing when the
// verification may go on, else its exit status.
std::optional<int> VerifyRun::Start(const std::vector<std::string>& operands) {
  // Holds the opening words for whichever step fails, so one handler serves both; it is changed as
  // soon as the operand has been accepted.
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
    return Fail("Refused: " + std::string(e.what()) + ".",
                {"Another zob-tape command is using the drive. Wait for it to end, then verify again."});
  }
  return std::nullopt;
}

int VerifyRun::Run(const std::vector<std::string>& operands) {
  if (auto end = Start(operands)) return *end;
  medium_ = OpenMedium(drive_);
  if (auto why = medium_->WhyNotReady(Access::Read))
    return Fail("No cartridge to verify.", {*why, "Insert the cartridge that was written, then verify again."});
  auto label = medium_->ReadLabel();
  s_.Row(kRowCartridge, " Cartridge " + Shorten(medium_->CartridgeName(), 40) + "  " +
                            (label ? SetName(label->set) : std::string("(no label)")));
  Contents contents = medium_->ReadContents();
  std::vector<std::string> listFaults = ListFaults(contents, t_.letter);
  // A damaged list ends the run before any archive is read, since the choice of archives below
  // relies on it.
  if (!listFaults.empty()) return Fail("Verification failed: the cartridge is damaged.", listFaults);
  std::vector<Entry> mine;
  for (auto& e : contents.entries)
    if (e.index && e.index->drive == t_.letter && e.index->complete) mine.push_back(e);
  if (mine.empty())
    return Fail(std::string("No back-up of drive ") + t_.letter + ": on this cartridge.",
                {"Insert the cartridge that holds it, then verify again."});
  // Without a directory in the operand, that of the last archive chosen is used, and every archive
  // is compared against this one directory.
  dir_ = t_.dir.empty() ? mine.back().index->dir : t_.dir;
  s_.Row(kRowTitle, std::string(" zob-tape   Verification of drive ") + t_.letter + ":  " + Shorten(dir_, 40));

  keys_ = std::make_unique<CancelKeys>();
  for (size_t k = 0; k < mine.size(); ++k) {
    std::vector<std::string> faults = CheckArchive(mine[k], k, mine.size());
    Draw({});
    // Comes before the faults are looked at, as a cancelled archive returns none.
    if (cancelled_) return Terminated(s_, "Verify", "Cancelled by the user.", {}, Ending::Cancelled);
    if (!faults.empty()) {
      std::vector<std::string> why = {"Archive " + std::to_string(mine[k].number) +
                                      " does not hold what was backed up:"};
      why.insert(why.end(), faults.begin(), faults.end());
      keys_.reset();
      // The first damaged archive ends the run: later ones are not read, and the changes gathered
      // so far are not shown.
      return Fail("Verification failed: the archive is damaged.", why);
    }
  }
  keys_.reset();
  s_.Row(kRowStatus, "  Verified " + std::to_string(mine.size()) + " archive" + (mine.size() == 1 ? "" : "s") +
                         " of drive " + std::string(1, t_.letter) + ": the cartridge holds what was backed up.");
  int row = kRowNotes;
  if (!changed_.empty()) {
    s_.Row(row++, "  Changed on disk since the back-up (this is no fault of the cartridge):");
    for (const auto& c : changed_) {
      // The list stops short of kRowLast, where the cursor is put at the end; further changes are
      // left out, though the figure above counts them.
      if (row >= kRowLast) break;
      s_.Row(row++, "    " + Shorten(c, 74));
    }
  }
  s_.MoveTo(kRowLast, 1);
  s_.Flush();
  return kExitDone;
}

}  // namespace

// The VerifyRun is a temporary inside the try block, so when a TapeError gets out, its keys,
// medium and lock are gone before the closing message is drawn.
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
