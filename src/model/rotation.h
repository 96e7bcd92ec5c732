// The rotation of the tape sets: from the records of the history, which set
// the next back-up uses, which set it verifies, and how the user's choices
// in the main screen move them. Pure: no files, no screen.
#pragma once
#include <array>
#include <string>

namespace zob {

inline constexpr int kHistoryRecords = 8;
inline constexpr int kModifiedTape = 7;  // the record of the Modified Files tape (/M)
using HistoryRecords = std::array<std::string, kHistoryRecords>;

// What the rotation is worked out from.
struct RotationInput {
  HistoryRecords records;
  int highestSet = 0;  // as configured (0 to 6); 0 counts the sets from the records
  int maxHighestSet = 0;
  bool modifiedOnly = false;  // /M: only the Modified Files tape is used
};

// The sets of one run, numbered from 0; kModifiedTape is the M tape.
struct Rotation {
  int highestSet = 2;
  int lastBackupSet = 2;
  int lastVerifiedSet = -1;  // -1 when no set is verified
  std::array<bool, kHistoryRecords> verified{};
  int currentSet = 0;     // the set the back-up writes
  int verifySet = 0;      // the run verifies when it is the current set
  int nextVerifySet = 0;  // the set the verification goes to when not this one
};

// The status letter of a record: its last character (' ' for an empty one).
// X * A C: made, not verified; V + B D: made and verified (* + C D: in the
// last run; A to D: the Modified Files tape).
char StatusOf(const std::string& record);

Rotation RotationOf(const RotationInput& in);

// After the set-up changed the number of sets to r.highestSet: the sets and
// the verification chosen again for that number, as at start (earlier moves
// of the user's are dropped).
Rotation Renumbered(Rotation r);

// The main screen's Verify action: verify the current set, or hand the
// verification to the next set due.
Rotation ToggleVerify(Rotation r);
// The main screen's Tape action: the next (step > 0) or previous set.
Rotation StepTape(Rotation r, int step);

}  // namespace zob
