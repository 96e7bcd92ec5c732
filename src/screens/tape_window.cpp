// The tape window of the main screen: the sets with the dates they were
// made, the marker on the set this run uses and the rotation's comments.
#include "screens/tape_window.h"

#include <string>

#include "console/console.h"
#include "model/rotation.h"
#include "model/run_state.h"
#include "screens/status_windows.h"
#include "ui/inform.h"

namespace zob {
namespace {

constexpr char kThinLine = '\xC4';    // 196
constexpr char kDoubleLine = '\xCD';  // 205
constexpr char kCheckMark = '\xFB';   // 251
constexpr char kArrowHead = '\x10';   // 16

// Screen row of a set in the tape window; 0 for a set that has no row.
int RowOf(const RunState& rs, int index) {
  // The extra tape sits below the numbered sets and the thin line, so its test comes before the
  // range check, which would give 0 for an index above highestSet. With WindowTop 3 and highestSet
  // 2 the sets take rows 5 to 7, the line row 8, this tape row 9 and the bottom frame row 10.
  if (index == kModifiedTape) return rs.WindowTop + rs.rotation.highestSet + 4;
  if (index < 0 || index > rs.rotation.highestSet) return 0;
  return rs.WindowTop + index + 2;
}

// The row of the marker: the current set's.
int MarkerRow(const RunState& rs) {
  if (rs.rotation.currentSet == kModifiedTape) return RowOf(rs, kModifiedTape);
  return rs.WindowTop + rs.rotation.currentSet + 2;
}

}  // namespace

void ShowTapeWindow(Console& con, const RunState& rs) {
  const int h = rs.rotation.highestSet;
  const int t = rs.WindowTop;
  DrawStatusWindow(con, "Tape Window", t - 1, 42, h + t + 5, 77, 33);
  con.SetColor(14, 2);
  con.PrintAt(t, 44, "Set #  Date Made   Comments");
  con.PrintAt(
      t + 1, 44,
      std::string(5, kThinLine) + "  " + std::string(10, kThinLine) + "  " + std::string(13, kThinLine));
  con.SetColor(1, 2);
  con.PrintAt(h + t + 3, 43, std::string(34, kThinLine));
  const int plain = CalcAttr(0, 2);
  const int latest = CalcAttr(11, 2);
  // Name, check mark and date share one row at columns 47, 49 and 51. The index addresses verified
  // and History, while the row is passed separately because the last tape does not follow the
  // numbered ones directly. Only ten characters of the history entry fit under the date heading.
  auto setRow = [&](int index, int row, const std::string& name) {
    const auto i = static_cast<size_t>(index);
    con.FastPrint(name, row, 47, plain);
    if (rs.rotation.verified[i]) con.FastPrint(std::string(1, kCheckMark), row, 49, plain);
    con.FastPrint(rs.History[i].substr(0, 10), row, 51, index == rs.rotation.lastBackupSet ? latest : plain);
  };
  for (int i = 0; i <= h; ++i) setRow(i, t + 2 + i, std::to_string(i + 1));
  setRow(7, h + t + 4, "M");
  con.SetColor(15, 2);
  con.PrintAt(MarkerRow(rs), 44, std::string{kDoubleLine, kArrowHead});
  // The comments go inside the window, so they are printed after it has been drawn.
  ShowRotationComments(con, rs);
}

void RedrawTapeWindow(Console& con, const RunState& rs, int oldHighestSet) {
  // The old window with its shadow (two columns right, one row below).
  const int desktop = CalcAttr(1, 3);
  // The same sum as the bottom row in ShowTapeWindow, taken with the former number of sets; the
  // two must change together. Without this clearing, going from seven sets to five would leave two
  // rows of the old window behind.
  const int oldBottom = oldHighestSet + rs.WindowTop + 5;
  for (int row = rs.WindowTop - 1; row <= oldBottom + 1; ++row)
    con.FastPrint(std::string(kCols - 42 + 1, ' '), row, 42, desktop);
  ShowTapeWindow(con, rs);
}

void ShowRotationComments(Console& con, const RunState& rs) {
  const int col = kTapeWindowLeft + 20;
  const int a = CalcAttr(0, 2);
  // Blanking comes first, as a comment may have moved to another set. Where several apply to one
  // set the last one printed wins, so the order of the blocks below is their priority.
  for (int i = 0; i <= rs.rotation.highestSet; ++i) con.FastPrint(std::string(14, ' '), RowOf(rs, i), col, a);
  con.FastPrint(std::string(14, ' '), RowOf(rs, kModifiedTape), col, a);
  if (int row = RowOf(rs, rs.rotation.lastBackupSet); rs.rotation.lastBackupSet >= 0 && row > 0)
    con.FastPrint("Last back-up", row, col, a);
  if (int row = RowOf(rs, rs.rotation.lastVerifiedSet); rs.rotation.lastVerifiedSet >= 0 && row > 0)
    con.FastPrint("Last verified", row, col, a);
  if (int row = RowOf(rs, rs.rotation.nextVerifySet); row > 0) {
    con.SetColor(1, 2);
    con.Locate(row, col);
    con.PrintText("Next to verify");
  }
  if (rs.rotation.currentSet == rs.rotation.verifySet) {
    if (int row = RowOf(rs, rs.rotation.verifySet); row > 0) {
      con.SetColor(15, 2);
      con.Locate(row, col);
      // Padded to 14 characters to cover all of "Next to verify", which may stand on the same row.
      con.PrintText("Will verify   ");
    }
  }
}

void ShowCantSwapModified(Console& con, const RunState& rs) {
  Inform(con, {.row = 6,
               .col = 15,
               .width = 50,
               .kind = BoxKind::Note,
               .mouse = rs.MousePresent,
               .sound = WindowSound::Click,
               .title = "Can't Swap /M Tape",
               .message = "You have started Spoolwise with the /M (Modified Files) option "
                          "which ONLY uses the Modified Files Tape.  To use the other tapes re-start "
                          "Spoolwise without the /M option."});
}

}  // namespace zob
