#include "model/rotation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zob {
namespace {

RotationInput Input(std::vector<std::string> records, int highestSet, bool modifiedOnly = false) {
  records.resize(kHistoryRecords, "Never      ");
  RotationInput in;
  for (size_t i = 0; i < records.size(); ++i) in.records[i] = records[i];
  in.highestSet = highestSet;
  in.maxHighestSet = 6;
  in.modifiedOnly = modifiedOnly;
  return in;
}

TEST(RotationOf, CurrentSetAndSetToVerify) {
  struct Case {
    const char* name;
    RotationInput in;
    int highest, lastBackup, lastVerified, current, verify;
  };
  const Case cases[] = {
      {"nothing made yet: set 1, verify set 3", Input({}, 2), 2, 2, -1, 0, 2},
      {"set 2 made last, set 3 verified last", Input({"03-01-2026X", "03-02-2026X", "02-27-2026V"}, 3), 3, 1,
       2, 2, 1},
      {"last back-up on the highest set wraps to set 1",
       Input({"03-01-2026V", "03-02-2026X", "03-03-2026X"}, 2), 2, 2, 0, 0, 2},
      {"the verification due on the current set", Input({"03-01-2026X", "03-02-2026V", "03-03-2026X"}, 2), 2,
       2, 1, 0, 0},
      {"/M uses the Modified Files tape, whose date counts",
       Input({"03-01-2026*", "02-01-2026X", "01-01-2026V", "", "", "", "", "03-05-2026C"}, 2, true), 2, 7, 2,
       7, 1},
      {"without /M the M tape's date does not count",
       Input({"03-01-2026*", "02-01-2026X", "01-01-2026V", "", "", "", "", "03-05-2026C"}, 2), 2, 0, 2, 1, 1},
      {"more sets in the history than configured",
       Input({"03-01-2026X", "03-02-2026X", "03-03-2026V", "03-04-2026X", "03-05-2026*"}, 2), 2, 4, 2, 0, 1},
      {"sets counted from the history", Input({"03-01-2026X", "03-02-2026*"}, 0), 1, 1, -1, 0, 1},
      {"the same day twice: the lower set", Input({"03-10-2026*", "03-10-2026X"}, 2), 2, 0, -1, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rotation r = RotationOf(c.in);
    EXPECT_EQ(r.highestSet, c.highest);
    EXPECT_EQ(r.lastBackupSet, c.lastBackup);
    EXPECT_EQ(r.lastVerifiedSet, c.lastVerified);
    EXPECT_EQ(r.currentSet, c.current);
    EXPECT_EQ(r.verifySet, c.verify);
    EXPECT_EQ(r.nextVerifySet, c.verify);
  }
}

TEST(RotationChoices, VerifyAndTapeActions) {
  // Four sets, set 3 offered, set 2 due for verification.
  Rotation start = RotationOf(Input({"03-01-2026X", "03-02-2026X", "02-27-2026V"}, 3));
  ASSERT_EQ(start.currentSet, 2);
  ASSERT_EQ(start.verifySet, 1);

  // Verify on a set that is not due: this one is verified, the due one waits.
  Rotation r = ToggleVerify(start);
  EXPECT_EQ(r.verifySet, 2);
  EXPECT_EQ(r.nextVerifySet, 1);
  // Again: the verification goes back to the set due.
  r = ToggleVerify(r);
  EXPECT_EQ(r.verifySet, 1);

  // The due set is the current one: the verification moves to the set after.
  Rotation due = start;
  due.currentSet = 1;
  r = ToggleVerify(due);
  EXPECT_EQ(r.verifySet, 2);
  EXPECT_EQ(r.nextVerifySet, 2);
  due.currentSet = 3;
  due.verifySet = due.nextVerifySet = 3;
  EXPECT_EQ(ToggleVerify(due).verifySet, 0);  // past the highest set: set 1

  // Tape steps round the sets both ways and leaves the verification to the set due.
  r = ToggleVerify(start);
  r = StepTape(r, +1);
  EXPECT_EQ(r.currentSet, 3);
  EXPECT_EQ(r.verifySet, 1);
  EXPECT_EQ(StepTape(r, +1).currentSet, 0);
  r.currentSet = 0;
  EXPECT_EQ(StepTape(r, -1).currentSet, 3);
}

TEST(Renumbered, ChoosesAgainForTheNewNumberOfSets) {
  // Seven sets, set 5 made last, set 3 verified: set 6 is offered.
  Rotation r =
      RotationOf(Input({"03-01-2026X", "03-02-2026X", "03-03-2026V", "03-04-2026X", "03-05-2026*"}, 6));
  ASSERT_EQ(r.currentSet, 5);
  r.highestSet = 2;  // three sets from the set-up
  const Rotation three = Renumbered(r);
  EXPECT_EQ(three.highestSet, 2);
  EXPECT_EQ(three.lastBackupSet, 4);  // beyond the sets: set 1 comes next
  EXPECT_EQ(three.currentSet, 0);
  EXPECT_EQ(three.lastVerifiedSet, 2);
  EXPECT_EQ(three.verifySet, 1);
  EXPECT_EQ(three.nextVerifySet, 1);
  // With /M the Modified Files tape stays the one used.
  Rotation m = RotationOf(Input({"03-01-2026X", "", "", "", "", "", "", "03-02-2026C"}, 6, true));
  m.highestSet = 3;
  EXPECT_EQ(Renumbered(m).currentSet, kModifiedTape);
}

}  // namespace
}  // namespace zob
