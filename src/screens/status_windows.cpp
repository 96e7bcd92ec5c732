#include "screens/status_windows.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>

#include "base/drive_map.h"
#include "base/drive_stats.h"
#include "base/folder_usage.h"
#include "base/version.h"
#include "console/console.h"
#include "console/window.h"
#include "model/run_state.h"
#include "screens/folder_figures.h"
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
// two-letter unit: megabytes while they need at most four digits before the
// point (a minus sign counts as one), else gigabytes, else terabytes. Only
// a value too large even in terabytes is printed in full after a "%".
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
    if (digits.size() <= 6) return std::string(6 - digits.size(), ' ') + digits + unit.name;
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
  size_t open = label.find('(');
  if (open == std::string::npos) return 0;
  int value = 0;
  for (size_t i = open + 1; i < label.size() && label[i] >= '0' && label[i] <= '9'; ++i)
    value = value * 10 + (label[i] - '0');
  return value;
}

// A figure in its own columns of the disk window: a figure too long for
// them (the "%" form) is cut, so that it never runs into the next figure or
// through the window's frame.
void PrintFigure(int row, int col, int width, const std::string& figure) {
  PrintAt(row, col, figure.substr(0, static_cast<size_t>(width)));
}

// Where a drive's directory lies: a folder inside a file system (not its
// root) has its used space measured; the device tells drives on one file
// system apart.
struct DrivePlace {
  bool folder = false;
  std::string dir;
  std::optional<dev_t> device;
};

DrivePlace PlaceOfDrive(char letter) {
  DrivePlace out;
  const std::optional<std::string> dir = DriveDirectory(letter);
  if (!dir) return out;
  const std::optional<FileSystemPlace> place = PlaceOf(*dir);
  if (!place) return out;
  out.folder = !place->isRoot;
  out.dir = *dir;
  out.device = place->device;
  return out;
}

void ShowSmallDiskWindow() {
  RunState& rs = RS();
  const int t = rs.WindowTop;
  DrawStatusWindow("Disk Window", t - 1, 4, t + 2, 38, 112);
  SetColor(1, 7);
  PrintAt(t, 6, "Disk status turned OFF (/N).");
  std::string line = "Will back-up drive " + rs.FirstDrive + ":";
  if (rs.LastDrive != rs.FirstDrive) line += " through " + rs.LastDrive + ":";
  PrintAt(t + 1, 6, line);
}

void ShowDiskStatistics() {
  RunState& rs = RS();
  const int t = rs.WindowTop;
  int64_t totalSum = 0, freeSum = 0;
  std::set<dev_t> fileSystems;
  rs.TotalBytes = 0;
  ResetFolderFigures();
  DrawStatusWindow("Disk Window", 4, 3, 21, 38, 112);
  SetColor(0, 7);
  PrintAt(5, 5, "Drive   Total     Used     Free");
  PrintAt(6, 5,
          std::string(5, kThinLine) + "  " + std::string(8, kThinLine) + " " +
              std::string(8, kThinLine) + " " + std::string(8, kThinLine));
  rs.DriveSpan = 12;
  const char first = rs.FirstDrive.empty() ? 'C' : rs.FirstDrive[0];
  const bool automatic = rs.LastDrive.empty();
  for (int i = 0; i < 12; ++i) {
    const char letter = static_cast<char>(first + i);
    const int row = t + 2 + i;
    rs.DriveLabels[static_cast<size_t>(i)] = std::string(1, letter) + ":";
    PrintAt(row, 7, rs.DriveLabels[static_cast<size_t>(i)]);
    int status = -1;
    int64_t total = 0, free = 0;
    if (automatic || letter <= rs.LastDrive[0])
      GetDriveSpace(std::string(1, letter), total, free, status);
    Locate(row, 12);
    if (status != 0) {
      if (rs.DriveSpan == 12) rs.DriveSpan = i - 1;
      if (!automatic || status == -1 || status == 3) {
        PrintAt(row, 7, "  ");
      } else if (status == 1) {
        SetColor(8, 7);
        PrintText("Drive Not Ready");
        SetColor(0, 7);
      } else {
        PrintText("Drive Fault " + std::string(status < 0 ? "" : " ") + std::to_string(status) +
                  " ");
      }
      continue;
    }
    const DrivePlace place = PlaceOfDrive(letter);
    PrintFigure(row, 12, 9, FormatMbA(total));
    SetColor(15, 7);
    if (place.folder) {
      // its used space is the data under it, counted while the screen goes on
      PrintFigure(row, 21, 9, kCountingA);
      AwaitFolderFigure(letter, row, place.dir);
    } else {
      PrintFigure(row, 21, 9, FormatMbA(total - free));
      rs.TotalBytes += total - free;
    }
    SetColor(0, 7);
    PrintFigure(row, 30, 8, FormatMbB(free));
    // drives on one file system share its size and free space
    if (!place.device || fileSystems.insert(*place.device).second) {
      totalSum += total;
      freeSum += free;
    }
  }
  if (rs.DriveSpan == 12) rs.DriveSpan = 11;
  if (automatic) rs.LastDrive = std::string(1, static_cast<char>(first + rs.DriveSpan));
  const std::string doubles(8, kDoubleLine);
  PrintAt(19, 12, doubles);
  PrintAt(19, 21, doubles);
  PrintAt(19, 30, doubles);
  PrintAt(20, 5, "TOTAL");
  PrintFigure(20, 12, 9, FormatMbB(totalSum));
  PrintFigure(20, 30, 8, FormatMbB(freeSum));
  SetColor(15, 7);
  PrintAt(5, 23, "Used");
  PrintFigure(20, 21, 9, FolderFiguresPending() ? kCountingB : FormatMbB(rs.TotalBytes));
  SetColor(0, 7);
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

std::string FormatMbA(int64_t bytes) { return FormatSize(bytes) + " "; }
std::string FormatMbB(int64_t bytes) { return FormatSize(bytes); }

void ShowTitleBar() {
  const int attr = IsColour() ? 48 : 112;
  const std::string title = kProductName;
  const std::string version = kVersion;
  FastPrint(std::string(80, ' '), 1, 1, attr);
  FastPrint(title, 1, 40 - static_cast<int>(title.size()) / 2, attr);
  FastPrint(version, 1, 81 - static_cast<int>(version.size()), attr);
}

void ShowDiskWindow() {
  if (RS().DiskStats)
    ShowDiskStatistics();
  else
    ShowSmallDiskWindow();
}

void ShowBackupWindow() {
  RunState& rs = RS();
  DrawStatusWindow("Back-up Window", 18, 44, 23, 77, 23);
  SetColor(15, 1);
  std::string mode = !rs.BackupEnabled ? "User controlled (/T)" : rs.ModifiedOnly ? "Modified" : "Full";
  mode += rs.AppendMode ? "/Append to tape" : "/Overwrite tape";
  std::string software;
  if (rs.TapeSoftwareIndex >= 1 && rs.TapeSoftwareIndex <= 10)
    software = rs.TapeSoftwareNames[static_cast<size_t>(rs.TapeSoftwareIndex)];
  BackupRow(19, "Type", mode);
  BackupRow(20, "Software", software);
  BackupRow(21, "Tape", TapeTypeLabel(rs.TapeTypeIndex));
  ShowTapesNeeded();
}

void ShowTapesNeeded() {
  RunState& rs = RS();
  SetColor(15, 1);
  const int capacity = LabelCapacity(TapeTypeLabel(rs.TapeTypeIndex));
  // A damaged configuration gives a capacity of 0: no tapes can be counted.
  if (capacity > 0) {
    const double tapes =
        static_cast<double>(rs.TotalBytes) / (static_cast<double>(capacity) * kMegabyte);
    rs.TapesNeeded = static_cast<float>(std::ceil(tapes));
  } else {
    rs.TapesNeeded = 0;
  }
  std::string count = FormatTapes(rs.TapesNeeded);
  if (rs.ModifiedOnly && rs.TapesNeeded > 1) count = "1 to " + count;
  if (FolderFiguresPending()) count = kCountingB;
  BackupRow(22, "Number of tapes", count);
}

}  // namespace zob
