#include "tape/io/member_damage.h"

#include <algorithm>
#include <limits>

#include "tape/format/asked_name.h"
#include "tape/format/tar_names.h"
#include "tape/format/listing.h"
#include "tape/format/link_name.h"

namespace zobtape {
namespace {

constexpr uint64_t kEnd = std::numeric_limits<uint64_t>::max();
constexpr uint64_t kTarBlock = 512;  // tar's own block, headers and data alike

uint64_t RoundedUp(uint64_t n) { return (n + kTarBlock - 1) / kTarBlock * kTarBlock; }

// Whether a hard link shares its data with a member already found
// damaged ("./b link to ./a": "./a"), whichever way its line reads.
bool LinksToOneOf(const Member& m, const std::set<std::string>& paths) {
  if (m.type != 'h' || paths.empty()) return false;
  for (const LinkReading& r : LinkReadings(m))
    if (paths.count(WithoutTrailingSlashes(r.target))) return true;
  return false;
}

}  // namespace

Damage DamageOf(const SourceOutcome& got, const ArchiveDigest* recorded, bool compressed,
                const std::vector<FrameSizes>& frames) {
  Damage d;
  std::vector<size_t> blocks;
  if (recorded) blocks = CompareDigests(*recorded, got.digest).damagedBlocks;
  const ArchiveDigest& sizes = recorded ? *recorded : got.digest;
  for (uint64_t at : got.damagedFrames) blocks.push_back(static_cast<size_t>(at / sizes.blockSize));
  if (!got.readError.empty() && !recorded) d.unplaced = true;
  if (got.tableDamaged || !got.streamError.empty()) d.unplaced = true;
  if (blocks.empty()) return d;
  if (compressed && frames.empty())
    d.unplaced = true;
  else
    d.ranges = TarRangesOf(sizes, blocks, compressed ? &frames : nullptr);
  return d;
}

MemberDamage::MemberDamage(Damage damage, std::function<void(const Member&, bool)> judged)
    : damage_(std::move(damage)), judged_(std::move(judged)) {}

bool MemberDamage::Touches(uint64_t from, uint64_t to) const {
  if (damage_.unplaced) return true;
  for (const TarRange& r : damage_.ranges)
    if (from < r.to && to > r.from) return true;
  return false;
}

void MemberDamage::Judge(uint64_t to) {
  const Member m = std::move(*pending_);
  pending_.reset();
  bool damaged = Touches(pendingFrom_, to);
  if (LinksToOneOf(m, damagedPaths_)) damaged = true;
  if (damaged) damagedPaths_.insert(WithoutTrailingSlashes(MemberPath(m)));
  judged_(m, damaged);
}

void MemberDamage::Add(const Member& m) {
  const uint64_t header = m.block * kTarBlock;
  // A member list without places (an older one) gives no stretch: all of
  // the archive is the member's.
  const bool placed = first_ || m.block > 0;
  // The pending member ends with its data, or where this one's headers
  // start when its data is shorter than its size says (a sparse file).
  if (pending_) Judge(placed && header > pendingFrom_ ? std::min(dataEnd_, header) : kEnd);
  // Its extended headers lie after the data before it; a sparse file's
  // data is shorter than its size, so past its header is all that is sure.
  uint64_t from = dataEnd_ <= header ? dataEnd_ : headerEnd_;
  if (!placed) from = 0;
  pending_ = m;
  pendingFrom_ = from;
  const uint64_t end = header + kTarBlock + (m.type == '-' ? RoundedUp(m.size) : 0);
  dataEnd_ = end;
  headerEnd_ = header + kTarBlock;
  first_ = false;
}

void MemberDamage::Finish() {
  if (pending_) Judge(kEnd);
}

}  // namespace zobtape
