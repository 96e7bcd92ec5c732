#include "screens/setup.h"

#include <array>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/window.h"
#include "model/config_block.h"
#include "model/run_state.h"
#include "screens/tape_types.h"
#include "ui/field_editor.h"
#include "ui/menus.h"

namespace zob {
namespace {

constexpr int kChosen = 13;
constexpr int kEscaped = 27;
constexpr char kMiddleDot = '\xFA';
constexpr int kValueEnd = 68;  // the values end in this column

struct Schedule {
  const char* menuText;
  const char* full;
  const char* modified;
  const char* storedOn;
};
constexpr std::array<Schedule, 3> kSchedules{{
    {"Daily full-backup", "Daily", "At user's request only", "Seperate tape"},
    {"Weekly full back-up", "Every Monday", "Tuesday \xC4\xC4 Sunday", "Same tape"},
    {"Monthly full back-up", "1st of month", "2nd \xC4\xC4 end of month", "Same tape"},
}};

std::string SoftwareName(const RunState& rs) {
  if (rs.TapeSoftwareIndex < 1 || rs.TapeSoftwareIndex > 10) return {};
  return rs.TapeSoftwareNames[static_cast<size_t>(rs.TapeSoftwareIndex)];
}

int SoftwareCount(const RunState& rs) {
  int n = 0;
  while (n < 10 && !rs.TapeSoftwareNames[static_cast<size_t>(n + 1)].empty()) ++n;
  return n;
}

// A label and its dots from column 12, then the value ending in column 68.
// The row is cleared up to the value first, so that a shorter value leaves
// nothing of a longer one behind.
void SummaryRow(int row, const std::string& label, int dots, const std::string& value) {
  SetColor(7, 1);
  const std::string lead = label + std::string(static_cast<size_t>(dots), kMiddleDot);
  Locate(row, 12);
  PrintText(lead);
  const int afterDots = 12 + static_cast<int>(lead.size());
  if (afterDots <= kValueEnd) {
    Locate(row, afterDots);
    PrintText(std::string(static_cast<size_t>(kValueEnd - afterDots + 1), ' '));
  }
  SetColor(14, 1);
  Locate(row, kValueEnd + 1 - static_cast<int>(value.size()));
  PrintText(value);
}

const Schedule& CurrentSchedule(const RunState& rs) {
  const int i = rs.ScheduleIndex >= 0 && rs.ScheduleIndex < 3 ? rs.ScheduleIndex : 0;
  return kSchedules[static_cast<size_t>(i)];
}

// The number field, opened again until it holds a number from 1 to 7.
void AskNumberOfSets() {
  RunState& rs = RS();
  for (;;) {
    int row = 12, col = kValueEnd, length = 1, fill = 176, editAttr = 31, doneAttr = 30;
    int startMode = 0, insertCursor = 7, overwriteCursor = 12, mouse = rs.MousePresent, beep = 2;
    std::string type = "I";
    std::string value = std::to_string(rs.HighestSet + 1);
    std::string result, exitKey;
    GetField(row, col, length, type, fill, editAttr, doneAttr, startMode, insertCursor,
             overwriteCursor, mouse, beep, value, result, exitKey);
    int number = 0;
    size_t i = result.find_first_not_of(' ');
    for (; i < result.size() && result[i] >= '0' && result[i] <= '9'; ++i)
      number = number * 10 + (result[i] - '0');
    if (number >= 1 && number <= 7) {
      rs.HighestSet = number - 1;
      return;
    }
  }
}

}  // namespace

void ShowSetupSummary() {
  const RunState& rs = RS();
  const Schedule& s = CurrentSchedule(rs);
  SummaryRow(10, "Tape Software", 35, SoftwareName(rs));
  SummaryRow(11, "Tape type & capacity", 35, TapeTypeLabel(rs.TapeTypeIndex));
  SummaryRow(12, "Number of tape sets", 37, std::to_string(rs.HighestSet + 1));
  SummaryRow(14, "Full back-up schedule", 30, s.full);
  SummaryRow(15, "Modified back-up schedule", 20, s.modified);
  SummaryRow(16, "Modified back-up stored on", 25, s.storedOn);
}

int ChooseTapeSoftware() {
  RunState& rs = RS();
  const int n = SoftwareCount(rs);
  // Without any names the list still shows one (empty) row.
  const int rows = n == 0 ? 1 : n;
  std::vector<std::string> items(static_cast<size_t>(rows + 1));
  for (int i = 1; i <= n; ++i)
    items[static_cast<size_t>(i)] = rs.TapeSoftwareNames[static_cast<size_t>(i)];
  std::string title = "Tape Software";
  int row = 12, col = 30, visible = rows, width = 25, count = rows;
  int itemAttr = CalcAttr(2, 0), highlightAttr = CalcAttr(0, 7), titleAttr = CalcAttr(14, 0);
  int shadow = -4, mouse = rs.MousePresent, sound = 0, result = rs.TapeSoftwareIndex;
  ScrollMenu(title, row, col, visible, width, count, items, itemAttr, highlightAttr, titleAttr,
             shadow, mouse, sound, result);
  if (result == 0) return kEscaped;
  if (n > 0) rs.TapeSoftwareIndex = result;
  return kChosen;
}

int ChooseTapeType() {
  RunState& rs = RS();
  std::vector<std::string> items(1);
  for (int i = 1; TapeTypeEntry(i).megabytes != 0; ++i) items.push_back(TapeTypeLabel(i));
  std::string title = "Type of Tape Used";
  int row = 13, col = 20, visible = 5, width = 26, count = static_cast<int>(items.size()) - 1;
  int itemAttr = CalcAttr(10, 0), highlightAttr = CalcAttr(0, 7), titleAttr = CalcAttr(14, 0);
  int shadow = -4, mouse = rs.MousePresent, sound = 0, result = rs.TapeTypeIndex;
  ScrollMenu(title, row, col, visible, width, count, items, itemAttr, highlightAttr, titleAttr,
             shadow, mouse, sound, result);
  if (result == 0) return kEscaped;
  rs.TapeTypeIndex = result;
  return kChosen;
}

void ChooseSchedule(int& answer) {
  RunState& rs = RS();
  std::vector<std::string> items{""};
  for (const Schedule& s : kSchedules) items.emplace_back(s.menuText);
  std::string title = "Back-up Schedule";
  int row = 6, col = 14, count = 3, width = 23;
  int itemAttr = 10, highlightAttr = 112, titleAttr = 14;
  int shadow = -4, mouse = rs.MousePresent, sound = 0, result = 0;
  int current = rs.ScheduleIndex + 1;
  PopupMenu(title, row, col, count, width, items, itemAttr, highlightAttr, titleAttr, shadow,
            mouse, sound, result, current);
  if (result >= 1 && result <= 3) {
    rs.ScheduleIndex = result - 1;
    answer = kChosen;
  } else {
    answer = kEscaped;
  }
}

void RunSetup() {
  RunState& rs = RS();
  ScreenBuffer saved{};
  ScrSave(saved, 0, 1);
  {
    // the pointer starts on the first value
    const std::string first = SoftwareName(rs);
    int ax = 4, bx = 0;
    int cx = (kValueEnd - (first.empty() ? 0 : static_cast<int>(first.size()) - 1) - 1) * 8;
    int dx = (10 - 1) * 8;
    MouseCall(ax, bx, cx, dx, rs.MousePresent);
    ax = 1;
    MouseCall(ax, bx, cx, dx, rs.MousePresent);
  }
  DrawWindow("ZOB Set-up", 1, 8, 10, 17, 70, 31, 2, -4, 2);
  ShowSetupSummary();
  bool escaped = ChooseTapeSoftware() == kEscaped;
  ShowSetupSummary();
  if (!escaped) {
    escaped = ChooseTapeType() == kEscaped;
    ShowSetupSummary();
  }
  if (!escaped) {
    AskNumberOfSets();
    ShowSetupSummary();
    int answer = 0;
    ChooseSchedule(answer);
    escaped = answer == kEscaped;
    ShowSetupSummary();
  }
  ScrRest(saved, 0, 0);
  if (!escaped) SaveConfiguration();
}

}  // namespace zob
