#include "screens/status_windows.h"

#include <cmath>
#include <cstdlib>

#include "base/text.h"
#include "base/version.h"
#include "console/console.h"
#include "console/window.h"
#include "model/drive_plan.h"
#include "model/run_state.h"
#include "screens/folder_figures.h"
#include "screens/tape_types.h"

namespace zob {
namespace {

constexpr int64_t kMegabyte = 1048576;
constexpr char kThinLine = '\xC4';    // 196
constexpr char kDoubleLine = '\xCD';  // 205
constexpr char kMiddleDot = '\xFA';   // 250

// One decimal of bytes / unit, rounded to tenths with halves away from
// zero; a minus sign when the rounded value is not zero.
std::string TenthsOf(int64_t bytes, uint64_t unit) {
  const bool negative = bytes < 0;
  // |bytes| without overflow for the most negative value
  const uint64_t magnitude =
      negative ? static_cast<uint64_t>(-(bytes + 1)) + 1 : static_cast<uint64_t>(bytes);
  const uint64_t whole = magnitude / unit;
  const uint64_t rest = magnitude % unit;
  const uint64_t tenths = whole * 10 + (rest * 10 + unit / 2) / unit;
  std::string digits = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
  if (negative && tenths != 0) digits.insert(0, "-");
  return digits;
}

// A size with one decimal, right-aligned in six columns, followed by its
// two-letter unit: megabytes while they need at most three digits before
// the point (a minus sign counts as one), else gigabytes, else terabytes,
// so that the first column stays blank and parts the figure from the one
// before it. Only a value too large even in terabytes is printed in full
// after a "%".
std::string FormatSize(int64_t bytes) {
  struct Unit {
    uint64_t bytes;
    const char* name;
  };
  constexpr uint64_t kMb = kMegabyte;
  constexpr Unit kUnits[] = {{kMb, "Mb"}, {kMb * 1024, "Gb"}, {kMb * 1024 * 1024, "Tb"}};
  std::string digits;
  for (const Unit& unit : kUnits) {
    digits = TenthsOf(bytes, unit.bytes);
    if (digits.size() <= 5) return std::string(6 - digits.size(), ' ') + digits + unit.name;
  }
  return "%" + digits + "Tb";
}

// The number of tapes in two columns, or in full after a "%".
std::string FormatTapes(float tapes) {
  const auto n = static_cast<long long>(tapes);
  std::string digits = std::to_string(n);
  if (digits.size() > 2) return "%" + digits;
  return std::string(2 - digits.size(), ' ') + digits;
}

// The capacity figure of a tape label: the digits after its first "(".
// (The labels of the first table entries have at most four; the cartridges
// of later years need up to eight.)
int LabelCapacity(const std::string& label) {
  const size_t open = label.find('(');
  if (open == std::string::npos) return 0;
  return LeadingNumber(std::string_view(label).substr(open + 1));
}

// A figure in its own columns of the disk window: a figure too long for
// them (the "%" form) is cut, so that it never runs into the next figure or
// through the window's frame.
void PrintFigure(Console& con, int row, int col, int width, const std::string& figure) {
  con.PrintAt(row, col, figure.substr(0, static_cast<size_t>(width)));
}

// The tapes that bytes fill, whole tapes of capacity megabytes. A damaged
// configuration gives a capacity of 0: no tapes can be counted.
float TapesNeeded(int64_t bytes, int capacity) {
  if (capacity <= 0) return 0;
  const double tapes = static_cast<double>(bytes) / (static_cast<double>(capacity) * kMegabyte);
  return static_cast<float>(std::ceil(tapes));
}

// A label at column 45 and dots up to column 76, then the value ending in
// column 76, clipped to the room after the label and one dot, so that it
// never reaches the window's frame.
void BackupRow(Console& con, int row, const std::string& label, const std::string& value) {
  con.PrintAt(row, 45, label + std::string(static_cast<size_t>(32 - label.size()), kMiddleDot));
  const std::string shown = value.substr(0, 32 - label.size() - 1);
  con.PrintAt(row, 77 - static_cast<int>(shown.size()), shown);
}

}  // namespace

void DrawStatusWindow(Console& con, const std::string& title, int top, int left, int bottom, int right,
                      int attr) {
  DrawWindow(con, {.title = title,
                   .top = top,
                   .left = left,
                   .bottom = bottom,
                   .right = right,
                   .attr = attr,
                   .sound = WindowSound::Click});
}

std::string FormatMbA(int64_t bytes) { return FormatSize(bytes) + " "; }
std::string FormatMbB(int64_t bytes) { return FormatSize(bytes); }

void ShowTitleBar(Console& con) {
  const int attr = con.IsColour() ? 48 : 112;
  const std::string title = kProductName;
  const std::string version = kVersion;
  con.FastPrint(std::string(80, ' '), 1, 1, attr);
  con.FastPrint(title, 1, 40 - static_cast<int>(title.size()) / 2, attr);
  con.FastPrint(version, 1, 81 - static_cast<int>(version.size()), attr);
}

void ShowSmallDiskWindow(Console& con, const RunState& rs) {
  const int t = rs.WindowTop;
  DrawStatusWindow(con, "Disk Window", t - 1, 4, t + 2, 38, 112);
  con.SetColor(1, 7);
  con.PrintAt(t, 6, "Disk status turned OFF (/N).");
  std::string line = "Will back-up drive " + rs.FirstDrive + ":";
  if (rs.LastDrive != rs.FirstDrive) line += " through " + rs.LastDrive + ":";
  con.PrintAt(t + 1, 6, line);
}

namespace {

// One drive's row of the disk window: its letter from column 7, then its
// sizes or what its probe found.
void ShowDriveRow(Console& con, int row, const DriveRow& drive) {
  con.PrintAt(row, 7, std::string(1, drive.letter) + ":");
  con.Locate(row, 12);
  switch (drive.kind) {
    case DriveRowKind::kBlank: con.PrintAt(row, 7, "  "); break;
    case DriveRowKind::kNotReady:
      con.SetColor(8, 7);
      con.PrintText("Drive Not Ready");
      con.SetColor(0, 7);
      break;
    case DriveRowKind::kFault: {
      const int status = static_cast<int>(drive.space.status);
      con.PrintText("Drive Fault " + std::string(status < 0 ? "" : " ") + std::to_string(status) + " ");
      break;
    }
    case DriveRowKind::kSizes:
      PrintFigure(con, row, 12, 9, FormatMbA(drive.space.totalBytes));
      con.SetColor(15, 7);
      // a folder's used space is the data under it, counted meanwhile
      PrintFigure(con, row, 21, 9,
                  drive.countedFolder.empty() ? FormatMbA(drive.space.usedBytes) : std::string(kCountingA));
      con.SetColor(0, 7);
      PrintFigure(con, row, 30, 8, FormatMbB(drive.space.freeBytes));
      break;
  }
}

}  // namespace

void ShowDiskStatistics(Console& con, const RunState& rs, const DrivePlan& plan) {
  DrawStatusWindow(con, "Disk Window", 4, 3, 21, 38, 112);
  con.SetColor(0, 7);
  con.PrintAt(5, 5, "Drive   Total     Used     Free");
  con.PrintAt(6, 5,
              std::string(5, kThinLine) + "  " + std::string(8, kThinLine) + " " + std::string(8, kThinLine) +
                  " " + std::string(8, kThinLine));
  for (int i = 0; i < kDiskWindowDrives; ++i)
    ShowDriveRow(con, rs.WindowTop + 2 + i, plan.rows[static_cast<size_t>(i)]);
  const std::string doubles(8, kDoubleLine);
  con.PrintAt(19, 12, doubles);
  con.PrintAt(19, 21, doubles);
  con.PrintAt(19, 30, doubles);
  con.PrintAt(20, 5, "TOTAL");
  PrintFigure(con, 20, 12, 9, FormatMbB(plan.totalBytes));
  PrintFigure(con, 20, 30, 8, FormatMbB(plan.freeBytes));
  con.SetColor(15, 7);
  con.PrintAt(5, 23, "Used");
  PrintFigure(con, 20, 21, 9, plan.countingFolders ? std::string(kCountingB) : FormatMbB(plan.usedBytes));
  con.SetColor(0, 7);
}

void ShowBackupWindow(Console& con, const RunState& rs, bool counting) {
  DrawStatusWindow(con, "Back-up Window", 18, 44, 23, 77, 23);
  con.SetColor(15, 1);
  std::string mode = !rs.BackupEnabled ? "User controlled (/T)" : rs.ModifiedOnly ? "Modified" : "Full";
  mode += rs.AppendMode ? "/Append to tape" : "/Overwrite tape";
  std::string software;
  if (rs.TapeSoftwareIndex >= 1 && rs.TapeSoftwareIndex <= 10)
    software = rs.TapeSoftwareNames[static_cast<size_t>(rs.TapeSoftwareIndex)];
  BackupRow(con, 19, "Type", mode);
  BackupRow(con, 20, "Software", software);
  BackupRow(con, 21, "Tape", TapeTypeLabel(rs.TapeTypeIndex));
  ShowTapesNeeded(con, rs, counting);
}

void ShowTapesNeeded(Console& con, const RunState& rs, bool counting) {
  con.SetColor(15, 1);
  const float tapes = TapesNeeded(rs.TotalBytes, LabelCapacity(TapeTypeLabel(rs.TapeTypeIndex)));
  std::string count = FormatTapes(tapes);
  if (rs.ModifiedOnly && tapes > 1) count = "1 to " + count;
  if (counting) count = kCountingB;
  // A blank parts the count from the dots.
  if (count[0] != ' ') count.insert(0, " ");
  BackupRow(con, 22, "Number of tapes", count);
}

void ShowTapesUsed(Console& con, const RunState& rs) {
  if (rs.CartridgesUsed.empty()) return;
  con.SetColor(15, 1);
  BackupRow(con, 22, "Number of tapes", " " + FormatTapes(static_cast<float>(rs.CartridgesUsed.size())));
}

}  // namespace zob
