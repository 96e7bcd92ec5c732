// One archive against the disk: tar -d over it, each member's differences
// sorted into changes, damage and suspects, and the archive's verdict.
#include "tape/cmd/verify_run.h"

#include <sys/stat.h>

#include <ctime>

#include "tape/format/listing.h"
#include "tape/format/tar_names.h"
#include "tape/io/index_file.h"
#include "tape/io/tar_args.h"
#include "tape/medium/member_stream.h"

namespace zobtape {
namespace {

std::string ChangeText(const std::string& name, const std::set<std::string>& why) {
  std::string text = name + ":";
  for (const auto& w : why) text += " " + w + ";";
  text.pop_back();
  return text;
}

// tar compares a member's time to the nanosecond when the member has an
// extended header (extended attributes, ACLs, sparse data), but the back-up
// keeps whole seconds: a time that differs below the second alone is no
// change.
bool OnlyBelowTheSecond(const std::string& dir, const Member* member, const std::string& name,
                        const std::set<std::string>& why) {
  if (!member || why.size() != 1 || !why.count("Mod time differs") || member->mtime.size() < 19) return false;
  auto bare = [](std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
  };
  const std::string path = bare(MemberPath(*member));
  if (path != bare(name) && path != bare(UnquoteTarName(name))) return false;
  struct stat st {};
  if (::lstat(JoinDrivePath(dir, MemberPath(*member)).c_str(), &st) != 0) return false;
  std::tm tm{};
  char text[32];
  if (!::localtime_r(&st.st_mtim.tv_sec, &tm) || !std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm))
    return false;
  return member->mtime.compare(0, 19, text) == 0;
}

}  // namespace

// What tar --compare found different for one member: a change on the disk
// since the back-up, or where the archive is damaged. A member whose bytes
// differ from the disk's (its size and time the same) is damage where the
// digest places damage, which is known once the archive has been read: it
// waits as a suspect. Without a digest, such a member was damaged on the
// cartridge. A directory's contents list is no file's bytes.
void VerifyRun::SortDifferences(const Member* member, const Differences& differences, bool digested,
                                std::vector<Suspect>& suspects, std::vector<std::string>& faults) {
  std::string dirName;
  if (member && IsDirectory(*member))
    dirName = member->name.size() > 1 && member->name.back() == '/'
                  ? member->name.substr(0, member->name.size() - 1)
                  : member->name;
  for (const auto& [name, why] : differences) {
    if (OnlyBelowTheSecond(dir_, member, name, why)) continue;
    const bool contents =
        why.count("Contents differ") && !(member && IsDirectory(*member) && name == dirName);
    const bool sameOnDisk = !why.count("Mod time differs") && !why.count("Size differs");
    if (contents && sameOnDisk && !digested) {
      faults.push_back("damaged contents in the archive: " + name);
    } else if (contents && sameOnDisk && member) {
      Member m = *member;
      m.name = name;
      suspects.push_back({std::move(m), ChangeText(name, why)});
    } else {
      changed_.Add(ChangeText(name, why));
    }
  }
}

std::vector<std::string> VerifyRun::Compare(const std::string& tarArchive) const {
  if (!link_) return TarCompare(tarArchive, dir_);
  return link_->Command(TarCompare("-", link_->Folder().path));
}

// Members tar read while they changed: their copies may never have been
// on disk whole, which the comparison with the disk cannot tell.
// Members whose times the archive cannot hold: the member list's time is
// the one the disk is compared with.
HeldTimes VerifyRun::NoteMembers(const Entry& e) {
  HeldTimes unheldTimes;
  (void)ForEachMember(e, [&](const Member& m) {
    if (m.type == kUncertain) changing_.Add(m.name);
    if (TimeTarCannotHold(m.mtime)) unheldTimes.emplace(m.name, m.mtime);
    return true;
  });
  return unheldTimes;
}

// tar -d over the archive: each member's differences sorted into changes,
// damage and suspects, and tar's listing handed to the member check.
TarOutcome VerifyRun::CompareWithDisk(ArchiveRead& read, const HeldTimes& unheldTimes, MemberCheck& members,
                                      Comparison& cmp, ArchiveFindings& found) {
  cmp.onMember = [&](const Member* m, const Differences& d) {
    if (m) {
      members.TakeListed(*m);
      ++checkedMembers_;
    }
    auto unheld = m ? unheldTimes.find(m->name) : unheldTimes.end();
    if (unheld == unheldTimes.end())
      return SortDifferences(m, d, read.digested, found.suspects, found.damaged);
    Member withTime = *m;
    withTime.mtime = unheld->second;
    SortDifferences(&withTime, d, read.digested, found.suspects, found.damaged);
  };
  TarOutcome tar = RunTarLoop(Compare(read.tarArchive), *keys_, FollowCompare(cmp, read), read.io);
  FinishCompare(tar, cmp);
  return tar;
}

// tar's lines to the comparison; at each refresh the screen redrawn with
// the member being compared, or the tape cartridge the person is asked for
// while it is not there.
TarCallbacks VerifyRun::FollowCompare(Comparison& cmp, const ArchiveRead& read) {
  TarCallbacks cb;
  cb.outLine = [&cmp](const std::string& l) { cmp.TakeOut(l); };
  cb.errLine = [&cmp, &read](const std::string& l) { cmp.TakeErr(l, read.tarArchive); };
  cb.tick = [this, &cmp] {
    pendingBytes_ = cmp.bytes;
    std::string now = UnquoteTarName(cmp.lastName);
    {
      std::lock_guard<std::mutex> lock(wantedMutex_);
      if (!wanted_.empty()) now = wanted_;
    }
    Draw(now);
  };
  return cb;
}

// Once tar has ended: why the tape's records or the far side failed it,
// and the bytes it compared counted.
void VerifyRun::FinishCompare(const TarOutcome& tar, Comparison& cmp) {
  if (fromTape_) {
    if (std::string why = fromTape_->Finish(); !why.empty()) cmp.archiveErrors.push_back(why);
    fromTape_.reset();
  }
  if (link_ && tar.status > 2 && !tar.cancelled)
    if (std::string why = link_->WhyFailed(tar.status); !why.empty()) cmp.archiveErrors.push_back(why);
  cmp.Finish();
  checkedBytes_ += cmp.bytes;
  pendingBytes_ = 0;
}

// The faults of one archive; the changes on disk go to changed_. The
// archive is read once, by tar -d and the digest together.
std::vector<std::string> VerifyRun::CheckArchive(const Entry& e, size_t k, size_t of) {
  s_.Row(kRowStatus, "  Verifying archive " + std::to_string(e.number) + " (" + std::to_string(k + 1) +
                         " of " + std::to_string(of) + ", " +
                         (e.index->modified ? "modified files" : "full") + ", " + e.index->date +
                         ")  (Esc cancels)");
  ArchiveRead read = OpenArchive(e);
  const HeldTimes unheldTimes = NoteMembers(e);
  MemberStream written(e);
  MemberCheck members([&] { return written.Next(); });
  Comparison cmp;
  ArchiveFindings found;
  const TarOutcome tar = CompareWithDisk(read, unheldTimes, members, cmp, found);
  if (tar.cancelled) {
    read.Cancel();
    cancelled_ = true;
    return {};
  }
  FileFindings(e, read, found);
  if (!tar.startError.empty()) cmp.archiveErrors.push_back(tar.startError);
  found.listFaults = members.Finish();
  if (written.Damaged())
    found.listFaults.push_back("archive " + std::to_string(e.number) +
                               ": its list of members cannot be read to its end" +
                               DamageNote(written.Damage()));
  found.tarStatus = tar.status;
  found.archiveErrors = cmp.archiveErrors;
  found.diskProblems = !cmp.diskProblems.empty();
  ArchiveVerdict verdict = JudgeArchive(std::move(found));
  for (std::string& change : verdict.changes) changed_.Add(std::move(change));
  for (auto& p : cmp.diskProblems) changed_.Add(std::move(p));
  changed_.count += cmp.diskProblemsNotKept;
  return std::move(verdict.faults);
}

}  // namespace zobtape
