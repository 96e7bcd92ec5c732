#include "screens/setup.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/window.h"
#include "screens/tape_types.h"
#include "ui/field_editor.h"
#include "ui/menus.h"

namespace zob {
namespace {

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

std::string SoftwareName(const SetupValues& v) {
  if (v.softwareIndex < 1 || v.softwareIndex > 10) return {};
  return v.softwareNames[static_cast<size_t>(v.softwareIndex)];
}

// The configuration block keeps the choice in one digit: the set-up offers
// only the programs it can save.
constexpr int kStorableSoftware = 9;

int SoftwareCount(const SetupValues& v) {
  int n = 0;
  while (n < kStorableSoftware && !v.softwareNames[static_cast<size_t>(n + 1)].empty()) ++n;
  return n;
}

// A label and its dots from column 12, then the value ending in column 68.
// The row is cleared up to the value first, so that a shorter value leaves
// nothing of a longer one behind.
void SummaryRow(Console& con, int row, const std::string& label, int dots, const std::string& value) {
  con.SetColor(7, 1);
  const std::string lead = label + std::string(static_cast<size_t>(dots), kMiddleDot);
  con.Locate(row, 12);
  con.PrintText(lead);
  const int afterDots = 12 + static_cast<int>(lead.size());
  if (afterDots <= kValueEnd) {
    con.Locate(row, afterDots);
    con.PrintText(std::string(static_cast<size_t>(kValueEnd - afterDots + 1), ' '));
  }
  con.SetColor(14, 1);
  // clipped to the room after the label and a blank: never over the frame
  const size_t room = static_cast<size_t>(std::max(kValueEnd - 12 - static_cast<int>(label.size()), 0));
  const std::string shown = value.substr(0, room);
  con.Locate(row, kValueEnd + 1 - static_cast<int>(shown.size()));
  con.PrintText(shown);
}

const Schedule& CurrentSchedule(const SetupValues& v) {
  const int i = v.scheduleIndex >= 0 && v.scheduleIndex < 3 ? v.scheduleIndex : 0;
  return kSchedules[static_cast<size_t>(i)];
}

// The number field, opened again until it holds a number from 1 to 7; the
// highest set that number gives.
int AskNumberOfSets(Console& con, int highestSet, bool mouse) {
  for (;;) {
    // On a monochrome display the window's bright white is the values'
    // intensity too: the field being edited stands out in reverse video.
    const int editAttr = con.IsColour() ? 31 : CalcAttr(0, 7);
    const std::string result = GetField(con, {.row = 12,
                                              .col = kValueEnd,
                                              .length = 1,
                                              .type = FieldType::Digits,
                                              .fill = 176,
                                              .editAttr = editAttr,
                                              .doneAttr = 30,
                                              .startInInsertMode = false,
                                              .mouse = mouse,
                                              .beep = true,
                                              .value = std::to_string(highestSet + 1)})
                                   .text;
    int number = 0;
    size_t i = result.find_first_not_of(' ');
    for (; i < result.size() && result[i] >= '0' && result[i] <= '9'; ++i)
      number = number * 10 + (result[i] - '0');
    if (number >= 1 && number <= 7) return number - 1;
  }
}

}  // namespace

void ShowSetupSummary(Console& con, const SetupValues& v) {
  const Schedule& s = CurrentSchedule(v);
  SummaryRow(con, 10, "Tape Software", 35, SoftwareName(v));
  SummaryRow(con, 11, "Tape type & capacity", 35, TapeTypeLabel(v.tapeTypeIndex));
  SummaryRow(con, 12, "Number of tape sets", 37, std::to_string(v.highestSet + 1));
  SummaryRow(con, 14, "Full back-up schedule", 30, s.full);
  SummaryRow(con, 15, "Modified back-up schedule", 20, s.modified);
  SummaryRow(con, 16, "Modified back-up stored on", 25, s.storedOn);
}

std::optional<int> ChooseTapeSoftware(Console& con, const SetupValues& v, bool mouse) {
  const int n = SoftwareCount(v);
  // Without any names the list still shows one (empty) row.
  const int rows = n == 0 ? 1 : n;
  std::vector<std::string> items(static_cast<size_t>(rows));
  for (int i = 1; i <= n; ++i) items[static_cast<size_t>(i - 1)] = v.softwareNames[static_cast<size_t>(i)];
  // The list opens on the current choice, so that Enter keeps it.
  const std::optional<int> result = ScrollMenu(con, {.title = "Tape Software",
                                                     .row = 12,
                                                     .col = 30,
                                                     .width = 25,
                                                     .items = items,
                                                     .visible = rows,
                                                     .current = v.softwareIndex,
                                                     .itemAttr = CalcAttr(2, 0),
                                                     .highlightAttr = CalcAttr(0, 7),
                                                     .titleAttr = CalcAttr(14, 0),
                                                     .mouse = mouse});
  if (!result) return std::nullopt;
  return n > 0 ? *result : v.softwareIndex;
}

std::optional<int> ChooseTapeType(Console& con, const SetupValues& v, bool mouse) {
  std::vector<std::string> items;
  for (int i = 1; TapeTypeEntry(i).megabytes != 0; ++i) items.push_back(TapeTypeLabel(i));
  return ScrollMenu(con, {.title = "Type of Tape Used",
                          .row = 13,
                          .col = 20,
                          .width = 26,
                          .items = items,
                          .visible = 5,
                          .current = v.tapeTypeIndex,
                          .itemAttr = CalcAttr(10, 0),
                          .highlightAttr = CalcAttr(0, 7),
                          .titleAttr = CalcAttr(14, 0),
                          .mouse = mouse});
}

std::optional<int> ChooseSchedule(Console& con, const SetupValues& v, bool mouse) {
  std::vector<std::string> items;
  for (const Schedule& s : kSchedules) items.emplace_back(s.menuText);
  const std::optional<int> result = PopupMenu(con, {.title = "Back-up Schedule",
                                                    .row = 6,
                                                    .col = 14,
                                                    .width = 23,
                                                    .items = items,
                                                    .current = v.scheduleIndex + 1,
                                                    .itemAttr = 10,
                                                    .highlightAttr = 112,
                                                    .titleAttr = 14,
                                                    .mouse = mouse});
  if (!result) return std::nullopt;
  return *result - 1;
}

SetupResult RunSetup(Console& con, const SetupValues& shown, bool mouse) {
  SetupResult r{.values = shown};
  SetupValues& v = r.values;
  const ScreenBuffer saved = con.ScrSave();
  {
    // the pointer starts on the first value
    const std::string first = SoftwareName(v);
    const Mouse pointer(con, mouse);
    pointer.MoveTo(CellPos{10, kValueEnd - (first.empty() ? 0 : static_cast<int>(first.size()) - 1)});
    pointer.Show();
  }
  DrawWindow(con, {.title = "ZOB Set-up",
                   .top = 8,
                   .left = 10,
                   .bottom = 17,
                   .right = 70,
                   .attr = 31,
                   .sound = WindowSound::Click});
  ShowSetupSummary(con, v);
  // Each step is shown as soon as it is answered; an Esc ends the walk.
  const auto step = [&](int& value, std::optional<int> chosen) {
    if (chosen) value = *chosen;
    ShowSetupSummary(con, v);
    return chosen.has_value();
  };
  r.finished = step(v.softwareIndex, ChooseTapeSoftware(con, v, mouse)) &&
               step(v.tapeTypeIndex, ChooseTapeType(con, v, mouse)) &&
               step(v.highestSet, AskNumberOfSets(con, v.highestSet, mouse)) &&
               step(v.scheduleIndex, ChooseSchedule(con, v, mouse));
  con.ScrRest(saved);
  return r;
}

}  // namespace zob
