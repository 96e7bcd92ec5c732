#include "screens/main_loop.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/program_exit.h"
#include "console/console.h"
#include "model/history.h"
#include "model/run_state.h"
#include "screens/folder_figures.h"
#include "screens/setup.h"
#include "screens/status_windows.h"
#include "screens/tape_window.h"

namespace zob {
namespace {

constexpr int kBarRow = 2;
constexpr std::array<const char*, 5> kActionTexts = {"Go", "Verify", "Tape", "Set up", "Cancel"};
constexpr int kGo = 0, kVerify = 1, kTape = 2, kSetUp = 3, kCancel = 4;
constexpr int kCancelExitCode = 99;

struct Action {
  std::string text;
  int startCol = 0, endCol = 0;
  int upperKey = 0, lowerKey = 0;
};
using ActionBar = std::array<Action, 5>;

void Mouse(int service) {
  int ax = service, bx = 0, cx = 0, dx = 0;
  MouseCall(ax, bx, cx, dx, RS().MousePresent);
}

// Highlighting draws the action on black, un-highlighting on blue.
void Mark(const Action& a, bool on) {
  const int bg = on ? 0 : 1;
  SetColor(7, bg);
  Locate(kBarRow, a.startCol - 1);
  PrintText(" " + a.text + " ");
  SetColor(14, bg);
  Locate(kBarRow, a.startCol);
  PrintText(a.text.substr(0, 1));
}

ActionBar DrawActionBar() {
  ActionBar bar;
  SetColor(7, 1);
  Locate(kBarRow, 1);
  PrintText(std::string(80, ' '));
  Locate(kBarRow, 2);
  for (size_t j = 0; j < bar.size(); ++j) {
    Action& a = bar[j];
    a.text = kActionTexts[j];
    a.startCol = CursorCol() + 1;
    SetColor(14, 1);
    PrintText(" " + a.text.substr(0, 1));
    SetColor(7, 1);
    PrintText(a.text.substr(1) + "  ");
    a.endCol = CursorCol() - 3;
    a.upperKey = static_cast<unsigned char>(a.text[0]);
    a.lowerKey = a.upperKey + 32;
  }
  return bar;
}

// Counts of presses and releases that a dialog left behind (a menu closed
// with the right button, a box closed with a click).
void ForgetClicks() {
  for (int button = 0; button <= 2; ++button) {
    int ax = 5, bx = button, cx = 0, dx = 0;
    MouseCall(ax, bx, cx, dx, RS().MousePresent);
    ax = 6;
    bx = button;
    MouseCall(ax, bx, cx, dx, RS().MousePresent);
  }
}

struct Input {
  Key key;
  bool clicked = false;
  int x = 0, y = 0;
};

// Waits for a key or a click. The left button counts while it is held, and
// the loop then waits for its release; a left click whose press and release
// arrived together is found through the release count. The other buttons
// count once per press, at once.
Input WaitForInput() {
  const int present = RS().MousePresent;
  Input in;
  for (;;) {
    if (present != 0) {
      int ax = 3, bx = 0, cx = 0, dx = 0;
      MouseCall(ax, bx, cx, dx, present);
      if (bx & 1) {
        in.clicked = true;
        in.x = cx;
        in.y = dx;
        for (;;) {
          int rax = 6, rbx = 0, rcx = 0, rdx = 0;
          MouseCall(rax, rbx, rcx, rdx, present);
          if (rax != 1) break;
        }
      } else {
        int rax = 6, rbx = 0, rcx = 0, rdx = 0;
        MouseCall(rax, rbx, rcx, rdx, present);
        if (rbx > 0) {
          in.clicked = true;
          in.x = rcx;
          in.y = rdx;
        }
        for (int button = 1; button <= 2 && !in.clicked; ++button) {
          int pax = 5, pbx = button, pcx = 0, pdx = 0;
          MouseCall(pax, pbx, pcx, pdx, present);
          if (pbx > 0) {
            in.clicked = true;
            in.x = pcx;
            in.y = pdx;
          }
        }
      }
    }
    // figures of folders measured meanwhile are filled in between keys
    ShowFinishedFolderFigures();
    // a key typed together with the click still counts
    in.key = ReadKey();
    if (!in.key.empty() || in.clicked) break;
  }
  return in;
}

void PrintMarker(int row) {
  RunState& rs = RS();
  SetColor(15, 2);
  Locate(row, rs.TapeWindowLeft + 1);
  PrintText("\xCD\x10");
}

// How long the first frame of the main screen may wait for folders being
// measured: long enough for small ones, short beside the time a terminal
// takes to start.
constexpr int kFolderGraceMs = 20;

}  // namespace

void RunMainMenu() {
  SettleFolderFigures(kFolderGraceMs);
  ActionBar bar = DrawActionBar();
  int selection = kGo;
  Mark(bar[static_cast<size_t>(selection)], true);
  {
    // the pointer starts on Go
    int ax = 4, bx = 0, cx = (bar[kGo].startCol - 1) * 8, dx = (kBarRow - 1) * 8;
    Mouse(1);
    MouseCall(ax, bx, cx, dx, RS().MousePresent);
  }
  for (;;) {
    Input in = WaitForInput();
    int first = -1, second = 0;
    if (!in.key.empty()) {
      first = static_cast<unsigned char>(in.key.front());
      second = -static_cast<int>(static_cast<unsigned char>(in.key.back()));
    }
    Mark(bar[static_cast<size_t>(selection)], false);
    int action = -1;
    if (first == 0) action = second;
    if (first == 27) ExitProgram(kCancelExitCode);
    if (first == 13) action = selection;
    int row = 0, col = 0;
    if (in.clicked) {
      col = static_cast<int>(std::lround(in.x / 8.0 + 1));
      row = static_cast<int>(std::lround(in.y / 8.0 + 1));
    }
    for (int j = 0; j < static_cast<int>(bar.size()); ++j) {
      const Action& a = bar[static_cast<size_t>(j)];
      const bool onText = in.clicked && row == kBarRow && col >= a.startCol && col <= a.endCol;
      const bool hotKey = first > 0 && (first == a.upperKey || first == a.lowerKey);
      if (onText || hotKey) action = selection = j;
    }
    if (action == -scan::Right) selection = selection == kCancel ? kGo : selection + 1;
    if (action == -scan::Left) selection = selection == kGo ? kCancel : selection - 1;
    if (action == -scan::Up || action == -scan::Down) selection = kTape;
    if (action == -1) Beep();
    Mouse(2);
    Mark(bar[static_cast<size_t>(selection)], true);
    if (action != -1) {
      DoMenuAction(action, selection);
      const int a = std::abs(action);
      if (a == kSetUp || (a == kTape && RS().CurrentSet == 7)) ForgetClicks();
    }
    Mouse(1);
    if (action == kGo) {
      Mouse(2);
      WaitForFolderFigures();
      return;
    }
  }
}

void DoMenuAction(int& action, const int& /*selection*/) {
  RunState& rs = RS();
  if (action == -scan::Up) action = -2;
  if (action == -scan::Down) action = 2;
  const int a = std::abs(action);
  if (a == kTape && rs.CurrentSet == 7) {
    ShowCantSwapModified();
    return;
  }
  switch (a) {
    case kVerify:
      StoreRotation(rs, ToggleVerify(RotationOfRun(rs)));
      ShowRotationComments();
      break;
    case kTape:
      SetColor(15, 2);
      Locate(rs.WindowTop + rs.CurrentSet + 2, rs.TapeWindowLeft + 1);
      PrintText("  ");
      StoreRotation(rs, StepTape(RotationOfRun(rs), action > 0 ? 1 : -1));
      PrintMarker(rs.WindowTop + rs.CurrentSet + 2);
      ShowRotationComments();
      break;
    case kSetUp:
      RunSetup();
      ShowBackupWindow();
      break;
    case kCancel:
      ExitProgram(kCancelExitCode);
    default:
      break;
  }
}

}  // namespace zob
