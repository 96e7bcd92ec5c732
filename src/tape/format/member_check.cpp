/*
 * Compares two streams of members, one pulled through a callback and one pushed in by TakeListed,
 * and collects the differences as lines of text. TakeListed pulls written members until one has
 * the listed name, and those it passes wait in written_; a listed member that finds no partner
 * waits in listed_. What a full window pushes out, or what still waits when Finish drains both
 * sides, becomes a fault, except a written member of type kUncertain.
 */
#include "tape/format/member_check.h"
#include "tape/format/figures.h"
#include "tape/format/listing.h"

namespace zobtape {
namespace {

// Past this many, a fault is counted, not kept: a cut archive of a million
// members would otherwise hold a line for each.
constexpr size_t kFaultsKept = 1000;

}  // namespace

// Of several waiting members with one name this takes whichever find returns, not necessarily the
// oldest. The map entry is erased last because it still supplies the list iterator.
std::optional<Member> MemberCheck::Waiting::Take(const std::string& name) {
  auto it = byName.find(name);
  if (it == byName.end()) return std::nullopt;
  Member m = std::move(*it->second);
  order.erase(it->second);
  byName.erase(it);
  return m;
}

void MemberCheck::Waiting::Put(Member m) {
  order.push_back(std::move(m));
  // The key is read from the stored element, as m has been moved from. List iterators stay valid
  // while other elements come and go, so the map can keep them.
  byName.emplace(order.back().name, std::prev(order.end()));
}

// The list must not be empty. Names can repeat, so the map entry is chosen by its iterator;
// erasing a namesake's entry instead would leave one pointing at the removed element.
Member MemberCheck::Waiting::TakeOldest() {
  const std::string& name = order.front().name;
  auto range = byName.equal_range(name);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == order.begin()) {
      byName.erase(it);
      break;
    }
  Member m = std::move(order.front());
  order.pop_front();
  return m;
}

MemberCheck::MemberCheck(std::function<std::optional<Member>()> nextWritten, size_t window)
    : next_(std::move(nextWritten)), window_(window) {}

// With 1,003 faults, the first 1,000 are kept as text and faultsNotKept_ ends at 3.
void MemberCheck::Fault(std::string text) {
  if (faults_.size() < kFaultsKept)
    faults_.push_back(std::move(text));
  else
    ++faultsNotKept_;
}

void MemberCheck::Match(const Member& w, const Member& l) {
  if (w.type == kUncertain) return;
  auto metadata = [&](const std::string& was, const std::string& is, const char* what) {
    if (!was.empty() && !is.empty() && was != is)
      Fault(std::string("changed ") + what + " in the archive (" + is + " instead of " + was +
            "): " + w.name);
  };
  // Members of different types get the one fault about their kind below, not further ones about
  // mode, owner and time.
  if (l.type == w.type) {
    metadata(w.mode, l.mode, "mode");
    metadata(w.owner, l.owner, "owner");
    if (!TimeTarCannotHold(w.mtime)) metadata(w.mtime, l.mtime, "time");  // else the member list keeps it
  }
  if (IsDirectory(w) && IsDirectory(l)) return;
  if (l.type != w.type) {
    Fault("wrong kind of member in the archive: " + w.name);
  } else if (l.size < w.size) {
    Fault("shortened in the archive (" + WithCommas(l.size) + " of " + WithCommas(w.size) +
          " bytes): " + w.name);
  } else if (l.size != w.size) {
    Fault("wrong size in the archive (" + WithCommas(l.size) + " instead of " + WithCommas(w.size) +
          " bytes): " + w.name);
  }
}

void MemberCheck::Missing(const Member& w) {
  if (w.type != kUncertain) Fault("missing from the archive: " + w.name);
}

void MemberCheck::Extra(const Member& l) { Fault("not written by the back-up: " + l.name); }

// The next written member, matched with a listed one that came early or
// left waiting for its own.
bool MemberCheck::PullWritten(std::optional<Member>* pulled) {
  if (writtenEnded_) return false;
  std::optional<Member> w = next_();
  if (!w) {
    writtenEnded_ = true;
    return false;
  }
  // The caller gets the member unmatched, because it must first compare it with the listed member
  // in hand, which is not in listed_ yet.
  if (pulled) {
    *pulled = std::move(w);
    return true;
  }
  if (auto early = listed_.Take(w->name)) {
    Match(*w, *early);
  } else {
    written_.Put(std::move(*w));
    if (written_.order.size() > window_) Missing(written_.TakeOldest());
  }
  return true;
}

void MemberCheck::TakeListed(Member listed) {
  if (auto w = written_.Take(listed.name)) {
    Match(*w, listed);
    return;
  }
  // Written A, B, C against listed A, C: C pulls B, which is left waiting, then pulls its own
  // match, and B is reported by Finish. The limit keeps a name that was never written from running
  // through the whole written list.
  for (size_t n = 0; n < window_; ++n) {
    std::optional<Member> w;
    if (!PullWritten(&w)) break;
    if (w->name == listed.name) {
      Match(*w, listed);
      return;
    }
    if (auto early = listed_.Take(w->name)) {
      Match(*w, *early);
      continue;
    }
    written_.Put(std::move(*w));
    if (written_.order.size() > window_) Missing(written_.TakeOldest());
  }
  listed_.Put(std::move(listed));
  if (listed_.order.size() > window_) Extra(listed_.TakeOldest());
}

std::vector<std::string> MemberCheck::Finish() {
  // This comes before the draining, since written members not yet pulled may still match listed
  // ones that are waiting.
  while (PullWritten(nullptr)) {
  }
  while (!written_.order.empty()) Missing(written_.TakeOldest());
  while (!listed_.order.empty()) Extra(listed_.TakeOldest());
  std::vector<std::string> faults = std::move(faults_);
  if (faultsNotKept_ > 0)
    faults.push_back("and " + WithCommas(faultsNotKept_) + " more differences from the list of members");
  // A moved-from vector has no specified content, so it is emptied explicitly.
  faults_.clear();
  faultsNotKept_ = 0;
  return faults;
}

std::vector<std::string> CheckMemberLists(const std::vector<Member>& written,
                                          const std::vector<Member>& listed) {
  size_t next = 0;
  MemberCheck check([&]() -> std::optional<Member> {
    if (next == written.size()) return std::nullopt;
    return written[next++];
  });
  for (const Member& l : listed) check.TakeListed(l);
  return check.Finish();
}

}  // namespace zobtape
