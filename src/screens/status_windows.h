#pragma once
#include <cstdint>
#include <string>

namespace zob {

void ShowTitleBar();
void ShowDiskWindow();
void ShowBackupWindow();
void ShowTapeWindow();
// The number of tapes on row 22 of the back-up window, worked out again
// from the used total (still being counted while folders are measured).
void ShowTapesNeeded();

// Megabyte figures: format A (9 columns, trailing space) and B (8 columns).
std::string FormatMbA(int64_t bytes);
std::string FormatMbB(int64_t bytes);

}  // namespace zob
