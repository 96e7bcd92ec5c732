// The windows of the main screen: title bar, disk window, back-up window.
#pragma once
#include <cstdint>
#include <string>

#include "model/drive_plan.h"
#include "model/run_state.h"
#include "console/console.h"

namespace zob {

// A framed window of the main screen, with its title in the top frame.
void DrawStatusWindow(Console& con, const std::string& title, int top, int left, int bottom, int right,
                      int attr);

void ShowTitleBar(Console& con);
// The disk window with the drives measured, as the plan has them.
void ShowDiskStatistics(Console& con, const RunState& rs, const DrivePlan& plan);
// The disk window without statistics (/N): the range to back up.
void ShowSmallDiskWindow(Console& con, const RunState& rs);
// counting: folders are still being measured, so the number of tapes is
// not known yet.
void ShowBackupWindow(Console& con, const RunState& rs, bool counting);
// The number of tapes on row 22 of the back-up window, worked out again
// from the used total (still being counted while folders are measured).
void ShowTapesNeeded(Console& con, const RunState& rs, bool counting);
// After the run: the number of cartridges its back-ups wrote on, in place
// of the estimate (nothing when the tape software named none).
void ShowTapesUsed(Console& con, const RunState& rs);

// Megabyte figures: format A (9 columns, trailing space) and B (8 columns).
std::string FormatMbA(int64_t bytes);
std::string FormatMbB(int64_t bytes);

}  // namespace zob
