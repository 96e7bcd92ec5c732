#include "tape/cmd/archive_verdict.h"

namespace zobtape {

namespace {

// tar's exit status is a fault of its own only when nothing else it found
// says why it failed.
bool OnlyTheStatusSaysSo(const ArchiveFindings& f) {
  return f.tarStatus >= 2 && f.fileFaults.empty() && f.archiveErrors.empty() && f.listFaults.empty() &&
         !f.diskProblems && f.damaged.empty();
}

void Append(std::vector<std::string>& to, std::vector<std::string>& from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}  // namespace

ArchiveVerdict JudgeArchive(ArchiveFindings f) {
  ArchiveVerdict v;
  const bool statusAlone = OnlyTheStatusSaysSo(f);
  Append(v.faults, f.fileFaults);
  Append(v.faults, f.archiveErrors);
  Append(v.faults, f.listFaults);
  if (statusAlone) v.faults.push_back("tar ended with exit status " + std::to_string(f.tarStatus));
  for (Suspect& x : f.suspects) {
    if (f.damageUnplaced || MemberIn(f.damage, x.member))
      f.damaged.push_back("damaged contents in the archive: " + x.member.name);
    else
      v.changes.push_back(std::move(x.change));
  }
  Append(v.faults, f.damaged);
  return v;
}

}  // namespace zobtape
