// Which members of an archive the damage found in reading it touches. A
// member is judged by all of its stretch of the tar stream: from the end
// of the data before it (its own extended headers come first) to the end
// of its own data. A hard link is damaged with the member whose data it
// shares.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tape/io/archive_source.h"
#include "tape/format/digest.h"
#include "tape/format/listing.h"

namespace zobtape {

struct Damage {
  std::vector<TarRange> ranges;  // of the tar stream
  bool unplaced = false;         // its place is not known: every member is touched
  bool Any() const { return unplaced || !ranges.empty(); }
};

// From what reading an archive file found against its record (nothing
// when no digest was recorded) and the frames of a compressed one.
Damage DamageOf(const SourceOutcome& got, const ArchiveDigest* recorded, bool compressed,
                const std::vector<FrameSizes>& frames);

class MemberDamage {
 public:
  // judged is called for every member added, in order, once the member
  // after it is known (the last one by Finish).
  MemberDamage(Damage damage, std::function<void(const Member&, bool damaged)> judged);
  // In archive order; members of the kind kUncertain are not to be added.
  void Add(const Member& m);
  void Finish();

 private:
  bool Touches(uint64_t from, uint64_t to) const;
  void Judge(uint64_t to);
  Damage damage_;
  std::function<void(const Member&, bool)> judged_;
  std::optional<Member> pending_;
  uint64_t pendingFrom_ = 0;
  uint64_t dataEnd_ = 0;    // of the member before the pending one
  uint64_t headerEnd_ = 0;  // of its header
  bool first_ = true;
  std::set<std::string> damagedPaths_;
};

}  // namespace zobtape
