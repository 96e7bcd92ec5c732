#include "tape/io/place_while_tar_runs.h"

#include <algorithm>
#include <cstdint>

#include "tape/format/asked_name.h"
#include "tape/format/link_name.h"
#include "tape/io/beneath.h"

namespace zobtape {
namespace {

constexpr uint64_t kTarBlock = 512;
// At most this many members wait for tar to leave their folder, so that
// memory stays small whatever a folder holds.
constexpr size_t kWaitingAtMost = 4096;

// Folders whose last member is kept, at most: a tree of more is placed
// file by file past them.
constexpr size_t kFoldersAtMost = 1 << 18;

uint64_t RoundedUp(uint64_t n) { return (n + kTarBlock - 1) / kTarBlock * kTarBlock; }

// "a/b/c" -> "a/b"; "c" -> "" (the target itself).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

void ListFacts::Add(const Member& m) {
  const size_t i = count_++;
  if (m.type == 'h' || m.type == kUncertain)
    for (const LinkReading& r : LinkReadings(m))
      if (!r.target.empty()) shared_.insert(WithoutTrailingSlashes(r.target));
  std::optional<std::string> rel = RelativeBeneath(WithoutTrailingSlashes(MemberPath(m)));
  if (!rel) return;
  for (std::string folder = FolderOf(*rel); !folder.empty(); folder = FolderOf(folder)) {
    auto it = last_.find(folder);
    if (it != last_.end())
      it->second = i;
    else if (last_.size() < kFoldersAtMost)
      last_.emplace(folder, i);
  }
}

bool ListFacts::AllBefore(const std::string& rel, size_t i) const {
  auto it = last_.find(rel);
  return it != last_.end() && it->second < i;
}

bool EarlyPlacement::LeftForLater(size_t i) const {
  if (i >= seen) return true;
  auto after = std::upper_bound(left.begin(), left.end(), std::make_pair(i, SIZE_MAX));
  return after != left.begin() && i < std::prev(after)->second;
}

PlaceWhileTarRuns::PlaceWhileTarRuns(RestoreStage& stage, TarProgress& tar, GoodBlocks& good, ListFacts facts)
    : stage_(stage), tar_(tar), good_(good), facts_(std::move(facts)) {}

bool PlaceWhileTarRuns::Names(const std::string& line, const Member& m) {
  if (line == m.name) return true;
  // A link's line in the member list goes on with its target.
  if (m.type != 'l' && m.type != 'h' && m.type != kUncertain) return false;
  const std::string_view rest = std::string_view(m.name).substr(std::min(line.size(), m.name.size()));
  return m.name.compare(0, line.size(), line) == 0 &&
         (rest.starts_with(" -> ") || rest.starts_with(" link to "));
}

bool PlaceWhileTarRuns::Stop() {
  MoveIn(done_.seen);  // tar is done with each of them
  stopped_ = true;
  return false;
}

bool PlaceWhileTarRuns::Passes(const Member& m, uint64_t from, uint64_t to, bool placed) {
  const bool plain =
      IsDirectory(m) || (m.type == '-' && !facts_.Shared(WithoutTrailingSlashes(MemberPath(m))));
  if (!placed || !plain) return false;
  GoodBlocks::Verdict v = GoodBlocks::Verdict::kNotYet;
  tar_.WaitUntil(
      [&] {
        good_.Drain();
        v = good_.Of(from, to);
        return v != GoodBlocks::Verdict::kNotYet;
      },
      good_.WakeFd());
  return v == GoodBlocks::Verdict::kGood;
}

void PlaceWhileTarRuns::Spoilt(std::string folder) {
  for (; !folder.empty(); folder = FolderOf(folder)) whole_.erase(folder);
}

void PlaceWhileTarRuns::Leave(size_t i, const std::string& folder) {
  done_.left.emplace_back(i, i + 1);
  Spoilt(folder);
}

void PlaceWhileTarRuns::MoveIn(size_t next) {
  if (passed_.empty()) return;
  const bool whole =
      passed_.size() < kWaitingAtMost && whole_.count(folder_) && facts_.AllBefore(folder_, next);
  if (whole) {
    Runs runs;
    for (const auto& held : passed_)
      if (!runs.empty() && runs.back().second == held.first)
        ++runs.back().second;
      else
        runs.emplace_back(held.first, held.first + 1);
    exchanges_.emplace_back(folder_, std::move(runs));
  } else {
    for (const auto& [i, m] : passed_)
      if (auto why = stage_.Place(m)) done_.notPlaced.emplace(i, *why);
  }
  Spoilt(folder_);
  passed_.clear();
}

bool PlaceWhileTarRuns::Take(const Member& m) {
  if (stopped_) return false;
  const size_t i = done_.seen;
  const std::optional<std::string> rel = stage_.RelOf(m);
  const std::string folder = rel ? FolderOf(*rel) : std::string();
  if (m.type == kUncertain) {
    // It may be in the archive or not: tar names it only when it is.
    if (const std::string* next = tar_.Peek(); next && Names(*next, m)) (void)tar_.Next();
    Leave(done_.seen++, folder);
    return true;
  }
  // The stretch of the archive the member is judged by: from the end of
  // the header before it (its own extended headers lie after that) to the
  // end of its data, at the most.
  const uint64_t header = m.block * kTarBlock;
  const bool placed = first_ || m.block > 0;  // an older list records no places
  const uint64_t from = first_ ? 0 : headerEnd_;
  const uint64_t to = header + kTarBlock + (m.type == '-' ? RoundedUp(m.size) : 0);
  first_ = false;
  headerEnd_ = header + kTarBlock;
  std::optional<std::string> line = tar_.Next();
  if (!line || !Names(*line, m)) return Stop();
  // tar has gone on to another folder: what passed in the one before is
  // moved in while tar works elsewhere.
  if (folder != folder_ || passed_.size() >= kWaitingAtMost) MoveIn(i);
  folder_ = folder;
  (void)tar_.Another();  // tar is done with it
  ++done_.seen;
  if (!rel || !Passes(m, from, to, placed)) {
    Leave(i, folder);
    return true;
  }
  if (IsDirectory(m)) {  // made in the target; its files are moved in after it
    if (!stage_.Holds(m)) {
      Leave(i, folder);
    } else if (auto why = stage_.Place(m)) {
      done_.notPlaced.emplace(i, *why);
      Spoilt(folder);
    } else if (!rel->empty() && stage_.PlaceMadeAFolder()) {
      whole_.insert(*rel);
    }
    return true;
  }
  if (!stage_.ReadyToMoveWithItsFolder(m)) {
    Leave(i, folder);
    return true;
  }
  passed_.emplace_back(i, m);
  return true;
}

void PlaceWhileTarRuns::ListEnded() {
  if (!stopped_) Stop();
}

EarlyPlacement PlaceWhileTarRuns::TarEnded() {
  ListEnded();
  for (const auto& [folder, runs] : exchanges_)
    if (stage_.Exchange(folder)) done_.left.insert(done_.left.end(), runs.begin(), runs.end());
  exchanges_.clear();
  std::vector<std::pair<size_t, size_t>>& left = done_.left;
  std::sort(left.begin(), left.end());
  std::vector<std::pair<size_t, size_t>> merged;
  for (const auto& r : left)
    if (!merged.empty() && r.first <= merged.back().second)
      merged.back().second = std::max(merged.back().second, r.second);
    else
      merged.push_back(r);
  left = std::move(merged);
  return std::move(done_);
}

}  // namespace zobtape
