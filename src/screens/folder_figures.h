// The disk window's used figures of drives that are folders: each is shown
// as being counted until its measurement ends, and then filled in, with the
// TOTAL row and the number of tapes, by the main loop between keys.
#pragma once
#include <string>

#include "model/drive_plan.h"
#include "model/run_state.h"

namespace zob {

// Nothing is waited for (the measuring still going on is stopped).
void ResetFolderFigures();
// Starts measuring the plan's folder drives, whose rows of the disk window
// begin at windowTop + 2.
void AwaitFolderFigures(const DrivePlan& plan, int windowTop);
bool FolderFiguresPending();
// The figures measured since the last call go into the run's used total,
// drawn; true when there were any.
bool ShowFinishedFolderFigures(RunState& rs);
// Before the main screen is first shown: gives the measuring a moment
// (small folders take far less) so that their figures come with it.
void SettleFolderFigures(RunState& rs, int graceMs);
// Before the back-up starts: waits for the figures still being measured,
// saying so on the action bar; Esc still ends the program.
void WaitForFolderFigures(RunState& rs);
// Without anybody at the keyboard and without a disk window (an unattended
// run): waits for the measuring to end and counts what it found.
void FinishFolderFigures(RunState& rs);

// What a used figure shows while it is counted (in the 9 and 8 columns of
// the two figure formats).
inline constexpr const char* kCountingA = "counting ";
inline constexpr const char* kCountingB = "counting";

}  // namespace zob
