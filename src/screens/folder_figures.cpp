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
    FastPrint(std::string(1, static_cast<char>(saved.chars[i])), kNoticeRow, kNoticeCol + static_cast<int>(i),
              saved.attrs[i]);
}

// Folders still being measured are work that will change the screen.
void SayWhetherMeasuring(bool pending) { SetActivity(pending ? Activity::kWorking : Activity::kWaiting); }

}  // namespace

void FolderFigures::Reset() {
  meter_.Reset();
  waiting_.clear();
  listedUsed_ = 0;
  SayWhetherMeasuring(false);
}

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
  SayWhetherMeasuring(Pending());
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
    if (it == waiting.end()) continue;
    listedUsed_ += r.bytes;
    if (it->inRange) rs.TotalBytes += r.bytes;
    if (draw) PrintUsed(it->row, FormatMbA(r.bytes), 9);
    waiting.erase(it);
  }
  SayWhetherMeasuring(Pending());
  if (draw && waiting.empty()) {
    PrintUsed(20, FormatMbB(listedUsed_), 9);
    ShowTapesNeeded(rs, false);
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

void FolderFigures::Settle(RunState& rs, int graceMs) {
  if (!Pending()) return;
  meter_.WaitUntilIdle(graceMs);
  ShowFinished(rs);
}

bool FolderFigures::WaitFor(RunState& rs) {
  if (!Pending()) return true;
  const SavedCells before = SaveNoticeCells();
  while (Pending()) {
    // the folders are measured in the order they wait in
    ShowNotice(waiting_.front().letter);
    meter_.WaitUntilIdle(40);
    ShowFinished(rs);
    // ReadKey shows the screen and waits a moment for a key.
    if (ReadKey() == keys::Esc) return false;
  }
  RestoreNoticeCells(before);
  return true;
}

}  // namespace zob
