// The disk window's used figures of drives that are folders: each is shown
// as being counted until its measurement ends, and then filled in, with the
// TOTAL row and the number of tapes, by the main loop between keys.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/folder_usage.h"
#include "console/console.h"
#include "model/drive_plan.h"
#include "model/run_state.h"

namespace zob {

// The figures still being measured and where they go, drawn on the
// console. One belongs to a run; a new one waits for nothing.
class FolderFigures {
 public:
  FolderFigures(Console& con, SshConnections& ssh) : con_(con), meter_(ssh) {}
  FolderFigures(const FolderFigures&) = delete;
  FolderFigures& operator=(const FolderFigures&) = delete;

  // Nothing is waited for (the measuring still going on is stopped).
  void Reset();
  // Starts measuring the plan's folder drives, whose rows of the disk window
  // begin at windowTop + 2.
  void Await(const DrivePlan& plan, int windowTop);
  bool Pending() const;
  // The figures measured since the last call go into the run's used total,
  // drawn; true when there were any.
  bool ShowFinished(RunState& rs);
  // Before the main screen is first shown: gives the measuring a moment
  // (small folders take far less) so that their figures come with it.
  void Settle(RunState& rs, int graceMs);
  // Before the back-up starts: waits for the figures still being measured,
  // saying so on the action bar. False when Esc was pressed meanwhile (the
  // user ends the program).
  [[nodiscard]] bool WaitFor(RunState& rs);
  // Without anybody at the keyboard and without a disk window (an unattended
  // run): waits for the measuring to end and counts what it found.
  void Finish(RunState& rs);

 private:
  struct WaitingRow {
    char letter;
    int row;
    bool inRange;  // backed up by the run: its data counts in the run's bytes
  };
  bool TakeFinished(RunState& rs, bool draw);

  Console& con_;
  FolderMeter meter_;
  std::vector<WaitingRow> waiting_;
  int64_t listedUsed_ = 0;  // the used space of every drive listed, for the TOTAL row
};

// What a used figure shows while it is counted (in the 9 and 8 columns of
// the two figure formats).
inline constexpr const char* kCountingA = "counting ";
inline constexpr const char* kCountingB = "counting";

}  // namespace zob
