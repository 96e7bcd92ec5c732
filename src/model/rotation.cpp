#include "model/rotation.h"

#include <algorithm>
#include <string_view>

#include "base/small_utils.h"

namespace zob {
namespace {

// The marks of the most recent recorded run: among records of the same day
// the one carrying it was written last.
bool WrittenLast(char status) { return status == '*' || status == '+' || status == 'C' || status == 'D'; }

// The set after last in the rotation of sets 0 to highest.
int After(int set, int highest) { return set + 1 > highest ? 0 : set + 1; }

// The set verified next: the one before the last verified, wrapping round.
int BeforeLastVerified(const Rotation& r) {
  return r.lastVerifiedSet - 1 < 0 ? r.highestSet : r.lastVerifiedSet - 1;
}

// The choices that follow from the number of sets, the verified marks and
// the last back-up.
Rotation Settled(Rotation r, bool modifiedOnly) {
  // The last verified set: the last verified one met going round from the
  // set after the last back-up.
  r.lastVerifiedSet = -1;
  int j = r.lastBackupSet + 1;
  for (int n = 0; n <= r.highestSet; ++n) {
    if (j > r.highestSet) j = 0;
    if (r.verified[static_cast<size_t>(j)]) r.lastVerifiedSet = j;
    ++j;
  }
  r.verifySet = BeforeLastVerified(r);
  r.nextVerifySet = r.verifySet;
  r.currentSet = modifiedOnly ? kModifiedTape : After(r.lastBackupSet, r.highestSet);
  return r;
}

}  // namespace

char StatusOf(const std::string& record) { return record.empty() ? ' ' : record.back(); }

Rotation RotationOf(const RotationInput& in) {
  Rotation r;
  int highest = in.highestSet;
  r.lastBackupSet = highest;
  int best = 0;
  for (int i = 0; i < kHistoryRecords; ++i) {
    const std::string& record = in.records[static_cast<size_t>(i)];
    switch (StatusOf(record)) {
      case 'X':
      case '*':
      case 'A':
      case 'C': r.verified[static_cast<size_t>(i)] = false; break;
      case 'V':
      case '+':
      case 'B':
      case 'D': r.verified[static_cast<size_t>(i)] = true; break;
      default:
        if (highest == 0) highest = i - 1;
        break;
    }
    const int day = DateToDays(std::string_view(record).substr(0, 10));
    const bool later = day > best || (day == best && day > 0 && WrittenLast(StatusOf(record)));
    if (later && (i < kModifiedTape || in.modifiedOnly)) {
      r.lastBackupSet = i;
      best = day;
    }
  }

  r.highestSet = std::min(highest, in.maxHighestSet);
  if (r.highestSet <= 0) {
    r.highestSet = 2;
    r.lastBackupSet = 2;
  }

  return Settled(r, in.modifiedOnly);
}

Rotation Renumbered(Rotation r) { return Settled(r, r.currentSet == kModifiedTape); }

Rotation ToggleVerify(Rotation r) {
  if (r.currentSet == r.verifySet) {
    r.verifySet = r.nextVerifySet;
    if (r.verifySet == r.currentSet) {
      r.nextVerifySet = After(r.currentSet, r.highestSet);
      r.verifySet = r.nextVerifySet;
    }
  } else {
    r.verifySet = r.currentSet;
    r.nextVerifySet = BeforeLastVerified(r);
  }
  return r;
}

Rotation StepTape(Rotation r, int step) {
  if (step > 0)
    r.currentSet = r.currentSet >= r.highestSet ? 0 : r.currentSet + 1;
  else
    r.currentSet = r.currentSet <= 0 ? r.highestSet : r.currentSet - 1;
  r.verifySet = r.nextVerifySet;
  return r;
}

}  // namespace zob
