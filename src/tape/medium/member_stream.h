// The members of an archive's list handed out one at a time, for a
// comparison that pulls them as the other side (tar's listing) comes in.
// The list is read by ForEachMember on a thread of its own, a few hundred
// members ahead at most; the list is never held whole.
#pragma once
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tape/io/index_file.h"
#include "tape/medium/medium.h"
#include "tape/format/listing.h"

namespace zobtape {

class MemberStream {
 public:
  // entry must outlive the stream.
  explicit MemberStream(const Entry& entry);
  // Going, it stops the reading.
  MemberStream(const MemberStream&) = delete;
  MemberStream& operator=(const MemberStream&) = delete;

  // The next member; nothing after the last.
  std::optional<Member> Next();
  // Once Next gave nothing: whether the list could not be read to its end,
  // and what is wrong with it.
  bool Damaged() const { return damaged_; }
  const std::string& Damage() const { return damage_; }

 private:
  void Read(const Entry& entry, const std::stop_token& stop);
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<std::vector<Member>> batches_;
  bool ended_ = false, damaged_ = false;
  std::string damage_;
  std::vector<Member> current_;
  size_t at_ = 0;
  std::jthread thread_;  // last: stopped and joined before the rest goes
};

}  // namespace zobtape
