/*
 * Read runs on its own thread and queues batches of members under the mutex, while Next hands out
 * its current batch without locking and takes the lock only to fetch another. One condition
 * variable serves both sides: the reader waits for room, the caller for a batch or the end.
 */
#include "tape/medium/member_stream.h"
#include "tape/format/listing.h"

namespace zobtape {
namespace {

// Members go over in batches, so that the two threads meet a few thousand
// times for a million members rather than a million times.
constexpr size_t kBatch = 256;
constexpr size_t kBatchesAhead = 4;

}  // namespace

MemberStream::MemberStream(const Entry& entry) {
  thread_ = std::jthread([this, &entry](std::stop_token stop) { Read(entry, stop); });
}

void MemberStream::Read(const Entry& entry, const std::stop_token& stop) {
  std::vector<Member> batch;
  auto handOver = [&] {
    std::unique_lock<std::mutex> lock(mutex_);
    // The stop token ends this wait too; otherwise the destructor's join would hang on a full
    // queue that nobody empties.
    if (!changed_.wait(lock, stop, [&] { return batches_.size() < kBatchesAhead; })) return false;
    batches_.push_back(std::move(batch));
    batch.clear();
    changed_.notify_all();
    return true;
  };
  std::string damage;
  const bool whole = ForEachMember(
      entry,
      [&](const Member& m) {
        batch.push_back(m);
        return batch.size() < kBatch || handOver();
      },
      &damage);
  // The last batch is usually short: 600 members go over as 256, 256 and 88.
  if (!batch.empty()) handOver();
  std::lock_guard<std::mutex> lock(mutex_);
  damaged_ = !whole && !stop.stop_requested();
  damage_ = std::move(damage);
  ended_ = true;
  changed_.notify_all();
}

std::optional<Member> MemberStream::Next() {
  if (at_ == current_.size()) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !batches_.empty() || ended_; });
    if (batches_.empty()) return std::nullopt;
    current_ = std::move(batches_.front());
    batches_.pop_front();
    at_ = 0;
    changed_.notify_all();
  }
  return std::move(current_[at_++]);
}

}  // namespace zobtape
