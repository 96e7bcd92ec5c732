/*
 * Adds the sizes of folders measured in the background to the drive window and the run's total.
 * Await lists the rows that lack a figure and starts their measurements; TakeFinished then counts
 * each result once and removes its row. The waiting list is the shared state: while it has entries
 * the figures are incomplete. Callers can poll with ShowFinished, wait briefly with Settle, wait
 * with a way out in WaitFor, or wait silently in Finish.
 */
#include "screens/folder_figures.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/folder_usage.h"
#include "console/console.h"
#include "model/run_state.h"
#include "screens/status_windows.h"

namespace zob {
namespace {

constexpr int kNoticeRow = 2, kNoticeCol = 42, kNoticeWidth = 38;

void PrintUsed(Console& con, int row, const std::string& figure, size_t width) {
  con.SetColor(15, 7);
  con.Locate(row, 21);
  con.PrintText(figure.substr(0, width));
}

void ShowNotice(Console& con, char letter) {
  std::string text = "Measuring drive ";
  text += letter;
  text += ":...  Esc ends";
  // Padding to the full width makes the notice cover exactly the cells that were saved, and blanks
  // out old text there.
  text.resize(kNoticeWidth, ' ');
  con.FastPrint(text, kNoticeRow, kNoticeCol, CalcAttr(14, 1));
}

// The cells the notice covers, to be put back after it.
struct SavedCells {
  std::vector<int> chars, attrs;
};

SavedCells SaveNoticeCells(Console& con) {
  SavedCells saved;
  for (int col = kNoticeCol; col < kNoticeCol + kNoticeWidth; ++col) {
    saved.chars.push_back(con.ReadCell(kNoticeRow, col, false));
    saved.attrs.push_back(con.ReadCell(kNoticeRow, col, true));
  }
  return saved;
}

void RestoreNoticeCells(Console& con, const SavedCells& saved) {
  for (size_t i = 0; i < saved.chars.size(); ++i)
    con.FastPrint(std::string(1, static_cast<char>(saved.chars[i])), kNoticeRow,
                  kNoticeCol + static_cast<int>(i), saved.attrs[i]);
}

// Folders still being measured are work that will change the screen.
void SayWhetherMeasuring(Console& con, bool pending) {
  con.SetActivity(pending ? Activity::kWorking : Activity::kWaiting);
}

}  // namespace

void FolderFigures::Reset() {
  meter_.Reset();
  waiting_.clear();
  listedUsed_ = 0;
  SayWhetherMeasuring(con_, false);
}

// Starting with Reset drops the rows and results of an earlier plan. Only size rows with a folder
// to count are awaited; with windowTop 5, the second row of the plan is drawn on row 8.
void FolderFigures::Await(const DrivePlan& plan, int windowTop) {
  Reset();
  listedUsed_ = plan.usedBytes;
  for (size_t i = 0; i < plan.rows.size(); ++i) {
    const DriveRow& row = plan.rows[i];
    if (row.kind != DriveRowKind::kSizes || row.countedFolder.empty()) continue;
    const bool inRange = static_cast<int>(i) <= plan.span;
    waiting_.push_back({row.letter, windowTop + 2 + static_cast<int>(i), inRange});
    meter_.Measure(row.letter, row.countedFolder);
  }
  SayWhetherMeasuring(con_, Pending());
}

bool FolderFigures::Pending() const { return !waiting_.empty(); }

// Counts the measurements finished since the last call into the run's
// used total; with `draw`, shows them too. True when there were any.
bool FolderFigures::TakeFinished(RunState& rs, bool draw) {
  if (waiting_.empty()) return false;
  const std::vector<FolderMeter::Result> results = meter_.TakeResults();
  if (results.empty()) return false;
  auto& waiting = waiting_;
  for (const FolderMeter::Result& r : results) {
    auto it = std::find_if(waiting.begin(), waiting.end(),
                           [&](const WaitingRow& w) { return w.letter == r.letter; });
    // A result whose letter is no longer awaited is dropped, so it cannot be added twice.
    if (it == waiting.end()) continue;
    listedUsed_ += r.bytes;
    // The window's total takes every listed drive, the run's total only those within the chosen
    // span.
    if (it->inRange) rs.TotalBytes += r.bytes;
    if (draw) PrintUsed(con_, it->row, FormatMbA(r.bytes), 9);
    waiting.erase(it);
  }
  SayWhetherMeasuring(con_, Pending());
  // The total and the tapes needed wait for the last figure, since a partial sum would be too low.
  if (draw && waiting.empty()) {
    PrintUsed(con_, 20, FormatMbB(listedUsed_), 9);
    ShowTapesNeeded(con_, rs, false);
  }
  return true;
}

bool FolderFigures::ShowFinished(RunState& rs) { return TakeFinished(rs, true); }

void FolderFigures::Finish(RunState& rs) {
  while (Pending()) {
    meter_.WaitUntilIdle(1000);
    TakeFinished(rs, false);
  }
}

// Waits once for the given grace time and shows what is ready; the other rows stay pending.
void FolderFigures::Settle(RunState& rs, int graceMs) {
  if (!Pending()) return;
  meter_.WaitUntilIdle(graceMs);
  ShowFinished(rs);
}

bool FolderFigures::WaitFor(RunState& rs) {
  if (!Pending()) return true;
  const SavedCells before = SaveNoticeCells(con_);
  while (Pending()) {
    // the folders are measured in the order they wait in
    ShowNotice(con_, waiting_.front().letter);
    // The short wait lets the loop come back to the keyboard often, so Esc is noticed while a
    // large folder is still being measured.
    meter_.WaitUntilIdle(40);
    ShowFinished(rs);
    // ReadKey shows the screen and waits a moment for a key.
    if (con_.ReadKey() == keys::Esc) return false;
  }
  RestoreNoticeCells(con_, before);
  return true;
}

}  // namespace zob
