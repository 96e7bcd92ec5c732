// The member list written by a back-up against the archive's own listing,
// both taken one member at a time in archive order, so that neither list is
// ever held whole. Both come in the order tar wrote the members; a member
// out of place is still matched by name within a window of members, and
// beyond it counts as missing on one side and extra on the other.
//
// Directories are matched by name only (tar keeps a directory's contents
// list in its size field, which differs between writing and listing).
// Members of the type kUncertain may be there or not. The faults: a member
// missing, shortened, changed in size, kind or metadata, and members the
// back-up did not write.
#pragma once
#include <cstddef>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tape/format/listing.h"

namespace zobtape {

class MemberCheck {
 public:
  // nextWritten gives the written members in order, nothing after the last.
  explicit MemberCheck(std::function<std::optional<Member>()> nextWritten, size_t window = 4096);
  void TakeListed(Member listed);
  // The faults, once every listed member has been taken.
  std::vector<std::string> Finish();

 private:
  // Members of one side waiting for their match, oldest first.
  struct Waiting {
    std::list<Member> order;
    std::unordered_multimap<std::string, std::list<Member>::iterator> byName;
    std::optional<Member> Take(const std::string& name);
    void Put(Member m);
    Member TakeOldest();
  };
  // The next written member into *pulled, or (pulled null) matched or set
  // waiting; false at the end of the written list.
  bool PullWritten(std::optional<Member>* pulled);
  void Match(const Member& written, const Member& listed);
  void Missing(const Member& written);
  void Extra(const Member& listed);
  void Fault(std::string text);

  std::function<std::optional<Member>()> next_;
  size_t window_;
  bool writtenEnded_ = false;
  Waiting written_, listed_;
  std::vector<std::string> faults_;
  size_t faultsNotKept_ = 0;
};

// Both lists whole (a back-up's list against a listing in memory).
std::vector<std::string> CheckMemberLists(const std::vector<Member>& written,
                                          const std::vector<Member>& listed);

}  // namespace zobtape
