#include "model/outcome.h"

#include <gtest/gtest.h>

namespace zob {
namespace {

TEST(Outcome, HistoryExitCodeAndVerification) {
  struct Case {
    OutcomeCode outcome;
    bool recorded;
    int exitCode;   // with set 3 current
    bool verifies;  // when set 3 is also the set to verify
  };
  const Case cases[] = {
      {kCompleted, true, 3, true},   {kNoFiles, false, 0, true}, {kFilesSkipped, true, 0, false},
      {kCancelled, false, 0, false}, {kNoTape, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outcome);
    EXPECT_EQ(RecordsHistory(c.outcome), c.recorded);
    EXPECT_EQ(StatusOf(ExitCodeOf(c.outcome, 2)), c.exitCode);
    EXPECT_EQ(VerifiesAfterBackup(c.outcome, 2, 2, true), c.verifies);
    EXPECT_FALSE(VerifiesAfterBackup(c.outcome, 2, 1, true));
    EXPECT_FALSE(VerifiesAfterBackup(c.outcome, 2, 2, false));  // no drive was backed up
  }
  EXPECT_EQ(StatusOf(ExitCodeOf(kCompleted, 7)), 8);  // the Modified Files tape
}

}  // namespace
}  // namespace zob
