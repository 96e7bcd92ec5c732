// A modified back-up appended to a numbered set's tape, as LastArc.dt records
// it: on that set, today's date, the verified mark its full back-up had, the
// Modified Files record as it was (but for the usual demotion).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/history_file.h"
#include "app/history_steps.h"
#include "console/clock.h"
#include "model/history.h"
#include "model/run_fixture.h"
#include "model/run_state.h"
#include "model/schedule.h"

namespace zob {
namespace {

Console& con = TestConsole();

const std::string kNever = "Never      ";

std::string File(const std::vector<std::string>& records, bool quoted) {
  std::string text;
  for (const auto& r : records) text += (quoted ? "\"" + r + "\"" : r) + "\r\n";
  return text;
}

TEST(SameTapeRecord, KeepsTheSetsVerifiedMarkAndLeavesTheModifiedFilesTape) {
  struct Case {
    const char* name;
    std::vector<std::string> before;
    int set;
    bool verifiedNow;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {"full back-up not verified",
       {"03-01-2027*", "02-22-2027V", kNever, kNever, kNever, kNever, kNever, "02-27-2027C"},
       0,
       false,
       {"03-03-2027*", "02-22-2027V", kNever, kNever, kNever, kNever, kNever, "02-27-2027A"}},
      {"full back-up verified",
       {"02-22-2027X", "03-01-2027+", kNever, kNever, kNever, kNever, kNever, kNever},
       1,
       false,
       {"02-22-2027X", "03-03-2027+", kNever, kNever, kNever, kNever, kNever, kNever}},
      {"an earlier same-tape day, verified mark kept",
       {"02-22-2027X", "03-02-2027+", kNever, kNever, kNever, kNever, kNever, kNever},
       1,
       false,
       {"02-22-2027X", "03-03-2027+", kNever, kNever, kNever, kNever, kNever, kNever}},
      {"verified now",
       {"03-01-2027*", kNever, kNever, kNever, kNever, kNever, kNever, "02-27-2027D"},
       0,
       true,
       {"03-03-2027+", kNever, kNever, kNever, kNever, kNever, kNever, "02-27-2027B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempCwd cwd;
    testing::FixDate(2027, 3, 3);
    RunState rs;
    rs.rotation.highestSet = 2;
    rs.MaxHighestSet = 6;
    testing::WriteFileText(kHistoryFile, File(c.before, false));
    testing::ReadHistoryInto(rs);
    const HistoryMarks marks =
        SameTapeMarks(c.set, rs.rotation.verified[static_cast<size_t>(c.set)], c.verifiedNow);
    rs.rotation.currentSet = marks.currentSet;
    rs.rotation.verifySet = marks.verifySet;
    rs.ModifiedOnly = marks.modifiedOnly;
    testing::WriteHistoryOf(rs, con.clock());
    EXPECT_EQ(testing::ReadFileText(kHistoryFile), File(c.after, true));
    // The rotation of full back-ups goes on after the set written.
    testing::ReadHistoryInto(rs);
    EXPECT_EQ(rs.rotation.lastBackupSet, c.set);
  }
  con.clock().SetLocalTimeSource({});
}

}  // namespace
}  // namespace zob
