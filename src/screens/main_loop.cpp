#include "screens/main_loop.h"

#include <array>
#include <optional>
#include <string>

#include "console/console.h"
#include "model/history.h"
#include "model/run_state.h"
#include "screens/config_save.h"
#include "screens/folder_figures.h"
#include "screens/setup.h"
#include "screens/status_windows.h"
#include "screens/tape_window.h"
#include "ui/pointer_wait.h"

namespace zob {
namespace {

constexpr int kBarRow = 2;
constexpr std::array<const char*, 5> kActionTexts = {"Go", "Verify", "Tape", "Set up", "Cancel"};
// Positions on the action bar that the arrow keys move between.
constexpr int kGo = 0, kTape = 2, kCancel = 4;

struct Action {
  std::string text;
  int startCol = 0, endCol = 0;
  int upperKey = 0, lowerKey = 0;
};
using ActionBar = std::array<Action, 5>;

// Highlighting draws the action on black, un-highlighting on blue. Black and
// blue look alike on a monochrome display: there the highlight is black on
// light grey, in reverse video.
void Mark(Console& con, const Action& a, bool on) {
  const bool mono = on && !con.IsColour();
  const int bg = mono ? 7 : on ? 0 : 1;
  con.SetColor(mono ? 0 : 7, bg);
  con.Locate(kBarRow, a.startCol - 1);
  con.PrintText(" " + a.text + " ");
  con.SetColor(14, bg);
  con.Locate(kBarRow, a.startCol);
  con.PrintText(a.text.substr(0, 1));
}

ActionBar DrawActionBar(Console& con) {
  ActionBar bar;
  con.SetColor(7, 1);
  con.Locate(kBarRow, 1);
  con.PrintText(std::string(80, ' '));
  con.Locate(kBarRow, 2);
  for (size_t j = 0; j < bar.size(); ++j) {
    Action& a = bar[j];
    a.text = kActionTexts[j];
    a.startCol = con.CursorCol() + 1;
    con.SetColor(14, 1);
    con.PrintText(" " + a.text.substr(0, 1));
    con.SetColor(7, 1);
    con.PrintText(a.text.substr(1) + "  ");
    a.endCol = con.CursorCol() - 3;
    a.upperKey = static_cast<unsigned char>(a.text[0]);
    a.lowerKey = a.upperKey + 32;
  }
  return bar;
}

// What one key or click asks for: the action, if any, and whether it was
// refused; the selection on the bar may move as well.
struct Answer {
  std::optional<MenuAction> action;
  bool refused = false;
};

MenuAction ActionOfItem(int item) {
  static constexpr MenuAction kActions[] = {MenuAction::Go, MenuAction::Verify, MenuAction::NextTape,
                                            MenuAction::SetUp, MenuAction::Cancel};
  return kActions[item];
}

Answer Interpret(const ActionBar& bar, const KeyOrClick& in, int& selection) {
  Answer answer;
  const Key& key = in.key;
  if (key == keys::Enter) answer.action = ActionOfItem(selection);
  for (int j = 0; j < static_cast<int>(bar.size()); ++j) {
    const Action& a = bar[static_cast<size_t>(j)];
    const bool onText =
        in.click && in.click->row == kBarRow && in.click->col >= a.startCol && in.click->col <= a.endCol;
    const bool hotKey = key.IsChar() && (key.character() == a.upperKey || key.character() == a.lowerKey);
    if (onText || hotKey) {
      selection = j;
      answer.action = ActionOfItem(j);
    }
  }
  if (key == keys::Right) selection = selection == kCancel ? kGo : selection + 1;
  if (key == keys::Left) selection = selection == kGo ? kCancel : selection - 1;
  if (key == keys::Up || key == keys::Down) {
    selection = kTape;
    answer.action = key == keys::Up ? MenuAction::PreviousTape : MenuAction::NextTape;
  }
  // Other extended keys do nothing, nor does a key that came with Alt held
  // (the PC has codes only for some of those, all extended); any other key
  // that chose nothing is refused.
  answer.refused = !answer.action && !key.IsExtended() && !key.alt();
  return answer;
}

void PrintMarker(Console& con, int row) {
  con.SetColor(15, 2);
  con.Locate(row, kTapeWindowLeft + 1);
  con.PrintText("\xCD\x10");
}

// How long the first frame of the main screen may wait for folders being
// measured: long enough for small ones, short beside the time a terminal
// takes to start.
constexpr int kFolderGraceMs = 20;

SetupValues SetupValuesOf(const RunState& rs) {
  return {.softwareNames = rs.TapeSoftwareNames,
          .softwareIndex = rs.TapeSoftwareIndex,
          .tapeTypeIndex = rs.TapeTypeIndex,
          .highestSet = rs.rotation.highestSet,
          .scheduleIndex = rs.ScheduleIndex};
}

// The set-up's values become the run's (those chosen before an Esc too);
// a walk answered to the end is saved. False when the save's report ends the
// program.
bool SetUp(Console& con, RunState& rs, MenuParts& parts) {
  const SetupResult setup = RunSetup(con, SetupValuesOf(rs), rs.MousePresent);
  rs.TapeSoftwareIndex = setup.values.softwareIndex;
  rs.TapeTypeIndex = setup.values.tapeTypeIndex;
  rs.rotation.highestSet = setup.values.highestSet;
  rs.ScheduleIndex = setup.values.scheduleIndex;
  if (!setup.finished || !parts.saveSetup) return true;
  return ReportConfigSave(con, rs, parts.saveSetup(rs)) == SaveReport::Continue;
}

}  // namespace

MenuEnd RunMainMenu(Console& con, RunState& rs, MenuParts& parts) {
  parts.figures.Settle(rs, kFolderGraceMs);
  const Mouse mouse(con, rs.MousePresent);
  ActionBar bar = DrawActionBar(con);
  int selection = kGo;
  Mark(con, bar[static_cast<size_t>(selection)], true);
  // the pointer starts on Go
  mouse.Show();
  mouse.MoveTo(CellPos{kBarRow, bar[kGo].startCol});
  for (;;) {
    // figures of folders measured meanwhile are filled in between keys
    const KeyOrClick in = WaitKeyOrClick(con, mouse, [&rs, &parts] { parts.figures.ShowFinished(rs); });
    Mark(con, bar[static_cast<size_t>(selection)], false);
    if (in.key == keys::Esc) return MenuEnd::Cancel;
    const Answer answer = Interpret(bar, in, selection);
    if (answer.refused) con.Beep();
    mouse.Hide();
    Mark(con, bar[static_cast<size_t>(selection)], true);
    if (answer.action == MenuAction::Cancel) return MenuEnd::Cancel;
    if (answer.action) {
      const MenuAction action = *answer.action;
      if (!DoMenuAction(con, rs, action, parts)) return MenuEnd::SaveReported;
      // A dialog may leave clicks behind (a menu closed with the right
      // button, a box closed with a click).
      const bool tape = action == MenuAction::NextTape || action == MenuAction::PreviousTape;
      if (action == MenuAction::SetUp || (tape && rs.rotation.currentSet == 7)) mouse.ForgetClicks();
    }
    mouse.Show();
    if (answer.action == MenuAction::Go) {
      mouse.Hide();
      return parts.figures.WaitFor(rs) ? MenuEnd::Go : MenuEnd::Cancel;
    }
  }
}

bool DoMenuAction(Console& con, RunState& rs, MenuAction action, MenuParts& parts) {
  const bool tape = action == MenuAction::NextTape || action == MenuAction::PreviousTape;
  if (tape && rs.rotation.currentSet == 7) {
    ShowCantSwapModified(con, rs);
    return true;
  }
  switch (action) {
    case MenuAction::Verify:
      rs.rotation = ToggleVerify(rs.rotation);
      ShowRotationComments(con, rs);
      break;
    case MenuAction::NextTape:
    case MenuAction::PreviousTape:
      con.SetColor(15, 2);
      con.Locate(rs.WindowTop + rs.rotation.currentSet + 2, kTapeWindowLeft + 1);
      con.PrintText("  ");
      rs.rotation = StepTape(rs.rotation, action == MenuAction::NextTape ? 1 : -1);
      PrintMarker(con, rs.WindowTop + rs.rotation.currentSet + 2);
      ShowRotationComments(con, rs);
      break;
    case MenuAction::SetUp: {
      const int sets = rs.rotation.highestSet;
      if (!SetUp(con, rs, parts)) return false;
      ShowBackupWindow(con, rs, parts.figures.Pending());
      if (rs.rotation.highestSet != sets) {
        rs.rotation = Renumbered(rs.rotation);
        RedrawTapeWindow(con, rs, sets);
      }
      break;
    }
    case MenuAction::Cancel:
    case MenuAction::Go: break;  // they end the menu
  }
  return true;
}

}  // namespace zob
