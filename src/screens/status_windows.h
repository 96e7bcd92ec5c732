#pragma once
#include <cstdint>
#include <string>

namespace zob {

void ShowTitleBar();
void ShowDiskWindow();
void ShowBackupWindow();
void ShowTapeWindow();
// After the number of sets has changed from oldHighestSet: the old tape
// window is taken off the desktop and the window drawn again for the new
// number, its rotation worked out again (default set, verification).
void RedrawTapeWindow(int oldHighestSet);

// Megabyte figures: format A (9 columns, trailing space) and B (8 columns).
std::string FormatMbA(int64_t bytes);
std::string FormatMbB(int64_t bytes);

}  // namespace zob
