#include "screens/folder_figures.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/folder_usage.h"
#include "base/program_exit.h"
#include "console/console.h"
#include "model/run_state.h"
#include "screens/status_windows.h"

namespace zob {
namespace {

struct WaitingRow {
  char letter;
  int row;
  bool inRange;  // backed up by the run: its data counts in the run's bytes
};

// The used space of every drive listed, for the TOTAL row.
int64_t& ListedUsed() {
  static int64_t bytes = 0;
  return bytes;
}

std::vector<WaitingRow>& Waiting() {
  static std::vector<WaitingRow> rows;
  return rows;
}

FolderMeter& Meter() {
  static FolderMeter meter;
  return meter;
}

constexpr int kNoticeRow = 2, kNoticeCol = 42, kNoticeWidth = 38;
constexpr int kCancelExitCode = 99;

void PrintUsed(int row, const std::string& figure, size_t width) {
  SetColor(15, 7);
  Locate(row, 21);
  PrintText(figure.substr(0, width));
}

void ShowNotice(char letter) {
  std::string text = "Measuring drive ";
  text += letter;
  text += ":...  Esc ends";
  text.resize(kNoticeWidth, ' ');
  FastPrint(text, kNoticeRow, kNoticeCol, CalcAttr(14, 1));
}

// The cells the notice covers, to be put back after it.
struct SavedCells {
  std::vector<int> chars, attrs;
};

SavedCells SaveNoticeCells() {
  SavedCells saved;
  for (int col = kNoticeCol; col < kNoticeCol + kNoticeWidth; ++col) {
    saved.chars.push_back(ReadCell(kNoticeRow, col, false));
    saved.attrs.push_back(ReadCell(kNoticeRow, col, true));
  }
  return saved;
}

void RestoreNoticeCells(const SavedCells& saved) {
  for (size_t i = 0; i < saved.chars.size(); ++i)
    FastPrint(std::string(1, static_cast<char>(saved.chars[i])), kNoticeRow,
              kNoticeCol + static_cast<int>(i), saved.attrs[i]);
}

}  // namespace

void ResetFolderFigures() {
  Meter().Reset();
  Waiting().clear();
  ListedUsed() = 0;
}

void AwaitFolderFigures(const DrivePlan& plan, int windowTop) {
  ResetFolderFigures();
  ListedUsed() = plan.usedBytes;
  for (size_t i = 0; i < plan.rows.size(); ++i) {
    const DriveRow& row = plan.rows[i];
    if (row.kind != DriveRowKind::kSizes || row.countedFolder.empty()) continue;
    const bool inRange = static_cast<int>(i) <= plan.span;
    Waiting().push_back({row.letter, windowTop + 2 + static_cast<int>(i), inRange});
    Meter().Measure(row.letter, row.countedFolder);
  }
}

bool FolderFiguresPending() { return !Waiting().empty(); }

namespace {

// Counts the measurements finished since the last call into the run's
// used total; with `draw`, shows them too. True when there were any.
bool TakeFinished(RunState& rs, bool draw) {
  if (Waiting().empty()) return false;
  const std::vector<FolderMeter::Result> results = Meter().TakeResults();
  if (results.empty()) return false;
  auto& waiting = Waiting();
  for (const FolderMeter::Result& r : results) {
    auto it = std::find_if(waiting.begin(), waiting.end(),
                           [&](const WaitingRow& w) { return w.letter == r.letter; });
    if (it == waiting.end()) continue;
    ListedUsed() += r.bytes;
    if (it->inRange) rs.TotalBytes += r.bytes;
    if (draw) PrintUsed(it->row, FormatMbA(r.bytes), 9);
    waiting.erase(it);
  }
  if (draw && waiting.empty()) {
    PrintUsed(20, FormatMbB(ListedUsed()), 9);
    ShowTapesNeeded(rs);
  }
  return true;
}

}  // namespace

bool ShowFinishedFolderFigures(RunState& rs) { return TakeFinished(rs, true); }

void FinishFolderFigures(RunState& rs) {
  while (FolderFiguresPending()) {
    Meter().WaitUntilIdle(1000);
    TakeFinished(rs, false);
  }
}

void SettleFolderFigures(RunState& rs, int graceMs) {
  if (!FolderFiguresPending()) return;
  Meter().WaitUntilIdle(graceMs);
  ShowFinishedFolderFigures(rs);
}

void WaitForFolderFigures(RunState& rs) {
  if (!FolderFiguresPending()) return;
  const SavedCells before = SaveNoticeCells();
  while (FolderFiguresPending()) {
    // the folders are measured in the order they wait in
    ShowNotice(Waiting().front().letter);
    Meter().WaitUntilIdle(40);
    ShowFinishedFolderFigures(rs);
    // ReadKey shows the screen and waits a moment for a key.
    if (ReadKey() == keys::Esc) ExitProgram(kCancelExitCode);
  }
  RestoreNoticeCells(before);
}

}  // namespace zob
