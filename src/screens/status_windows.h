#pragma once
#include <cstdint>
#include <string>

namespace zob {

void ShowTitleBar();
void ShowDiskWindow();
void ShowBackupWindow();
void ShowTapeWindow();

// Megabyte figures: format A (9 columns, trailing space) and B (8 columns).
std::string FormatMbA(int64_t bytes);
std::string FormatMbB(int64_t bytes);

}  // namespace zob
