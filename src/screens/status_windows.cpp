#include "screens/status_windows.h"

#include <cmath>
#include <cstdlib>

#include "base/text.h"
#include "base/version.h"
#include "console/console.h"
#include "console/window.h"
#include "model/drive_plan.h"
#include "model/run_state.h"
#include "screens/tape_types.h"

namespace zob {
namespace {

constexpr int64_t kMegabyte = 1048576;
constexpr char kThinLine = '\xC4';    // 196
constexpr char kDoubleLine = '\xCD';  // 205
constexpr char kMiddleDot = '\xFA';   // 250

void PrintAt(int row, int col, const std::string& text) {
  Locate(row, col);
  PrintText(text);
}

// A megabyte figure with one decimal, right-aligned in six columns; a value
// that needs more than four digits before the point (a minus sign counts as
// one) is printed in full after a "%".
std::string FormatMb(int64_t bytes) {
  const bool negative = bytes < 0;
  // |bytes| without overflow for the most negative value
  const uint64_t magnitude =
      negative ? static_cast<uint64_t>(-(bytes + 1)) + 1 : static_cast<uint64_t>(bytes);
  const uint64_t whole = magnitude / kMegabyte;
  const uint64_t rest = magnitude % kMegabyte;
  // rounded to tenths, halves away from zero
  const uint64_t tenths = whole * 10 + (rest * 10 + kMegabyte / 2) / kMegabyte;
  std::string digits = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
  if (negative && tenths != 0) digits.insert(0, "-");
  if (digits.size() > 6) return "%" + digits;
  return std::string(6 - digits.size(), ' ') + digits;
}

// The number of tapes in two columns, or in full after a "%".
std::string FormatTapes(float tapes) {
  const auto n = static_cast<long long>(tapes);
  std::string digits = std::to_string(n);
  if (digits.size() > 2) return "%" + digits;
  return std::string(2 - digits.size(), ' ') + digits;
}

// The capacity figure of a tape label: the leading digits of the four
// characters after its first "(".
int LabelCapacity(const std::string& label) {
  const size_t open = label.find('(');
  if (open == std::string::npos) return 0;
  return LeadingNumber(std::string_view(label).substr(open + 1, 4));
}



// The tapes that bytes fill, whole tapes of capacity megabytes. A damaged
// configuration gives a capacity of 0: no tapes can be counted.
float TapesNeeded(int64_t bytes, int capacity) {
  if (capacity <= 0) return 0;
  const double tapes = static_cast<double>(bytes) / (static_cast<double>(capacity) * kMegabyte);
  return static_cast<float>(std::ceil(tapes));
}

// A label at column 45 and dots up to column 76, then the value ending in
// column 76.
void BackupRow(int row, const std::string& label, const std::string& value) {
  PrintAt(row, 45, label + std::string(static_cast<size_t>(32 - label.size()), kMiddleDot));
  PrintAt(row, 77 - static_cast<int>(value.size()), value);
}

}  // namespace

void DrawStatusWindow(const std::string& title, int top, int left, int bottom, int right,
                      int attr) {
  DrawWindow({.title = title, .top = top, .left = left, .bottom = bottom, .right = right,
              .attr = attr, .sound = WindowSound::Click});
}

std::string FormatMbA(int64_t bytes) { return FormatMb(bytes) + "Mb "; }
std::string FormatMbB(int64_t bytes) { return FormatMb(bytes) + "Mb"; }

void ShowTitleBar() {
  const int attr = IsColour() ? 48 : 112;
  const std::string title = kProductName;
  const std::string version = kVersion;
  FastPrint(std::string(80, ' '), 1, 1, attr);
  FastPrint(title, 1, 40 - static_cast<int>(title.size()) / 2, attr);
  FastPrint(version, 1, 81 - static_cast<int>(version.size()), attr);
}

void ShowSmallDiskWindow(const RunState& rs) {
  const int t = rs.WindowTop;
  DrawStatusWindow("Disk Window", t - 1, 4, t + 2, 38, 112);
  SetColor(1, 7);
  PrintAt(t, 6, "Disk status turned OFF (/N).");
  std::string line = "Will back-up drive " + rs.FirstDrive + ":";
  if (rs.LastDrive != rs.FirstDrive) line += " through " + rs.LastDrive + ":";
  PrintAt(t + 1, 6, line);
}

void ShowDiskStatistics(const RunState& rs, const DrivePlan& plan) {
  const int t = rs.WindowTop;
  DrawStatusWindow("Disk Window", 4, 3, 21, 38, 112);
  SetColor(0, 7);
  PrintAt(5, 5, "Drive   Total     Used     Free");
  PrintAt(6, 5,
          std::string(5, kThinLine) + "  " + std::string(8, kThinLine) + " " +
              std::string(8, kThinLine) + " " + std::string(8, kThinLine));
  for (int i = 0; i < kDiskWindowDrives; ++i) {
    const DriveRow& drive = plan.rows[static_cast<size_t>(i)];
    const int row = t + 2 + i;
    PrintAt(row, 7, std::string(1, drive.letter) + ":");
    Locate(row, 12);
    switch (drive.kind) {
      case DriveRowKind::kBlank:
        PrintAt(row, 7, "  ");
        break;
      case DriveRowKind::kNotReady:
        SetColor(8, 7);
        PrintText("Drive Not Ready");
        SetColor(0, 7);
        break;
      case DriveRowKind::kFault: {
        const int status = static_cast<int>(drive.space.status);
        PrintText("Drive Fault " + std::string(status < 0 ? "" : " ") + std::to_string(status) +
                  " ");
        break;
      }
      case DriveRowKind::kSizes:
        PrintText(FormatMbA(drive.space.totalBytes));
        SetColor(15, 7);
        PrintText(FormatMbA(drive.space.totalBytes - drive.space.freeBytes));
        SetColor(0, 7);
        PrintText(FormatMbB(drive.space.freeBytes));
        break;
    }
  }
  const std::string doubles(8, kDoubleLine);
  PrintAt(19, 12, doubles);
  PrintAt(19, 21, doubles);
  PrintAt(19, 30, doubles);
  PrintAt(20, 5, "TOTAL");
  PrintAt(20, 12, FormatMbB(plan.totalBytes));
  PrintAt(20, 30, FormatMbB(plan.freeBytes));
  SetColor(15, 7);
  PrintAt(5, 23, "Used");
  PrintAt(20, 21, FormatMbB(plan.usedBytes));
  SetColor(0, 7);
}

void ShowBackupWindow(const RunState& rs) {
  DrawStatusWindow("Back-up Window", 18, 44, 23, 77, 23);
  SetColor(15, 1);
  std::string mode = !rs.BackupEnabled ? "User controlled (/T)" : rs.ModifiedOnly ? "Modified" : "Full";
  mode += rs.AppendMode ? "/Append to tape" : "/Overwrite tape";
  std::string software;
  if (rs.TapeSoftwareIndex >= 1 && rs.TapeSoftwareIndex <= 10)
    software = rs.TapeSoftwareNames[static_cast<size_t>(rs.TapeSoftwareIndex)];
  const std::string label = TapeTypeLabel(rs.TapeTypeIndex);
  const float tapes = TapesNeeded(rs.TotalBytes, LabelCapacity(label));
  std::string count = FormatTapes(tapes);
  if (rs.ModifiedOnly && tapes > 1) count = "1 to " + count;
  BackupRow(19, "Type", mode);
  BackupRow(20, "Software", software);
  BackupRow(21, "Tape", label);
  BackupRow(22, "Number of tapes", count);
}

}  // namespace zob
