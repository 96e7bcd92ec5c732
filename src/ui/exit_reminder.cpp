// The exit reminder: a last framed screen that asks the user to back up
// regularly and says where to turn with questions, confirmed with "Ok".
#include "ui/exit_reminder.h"

#include "base/version.h"
#include "console/console.h"
#include "console/window.h"
#include "ui/key_bar.h"
#include "ui/ok_button.h"

namespace zob {

// The support contact. This is the one place to change it: the exit reminder
// shows the three lines (they must fit between column 18 and the box's right
// frame at column 71, the third from column 33), and the configuration
// report prints the last one.
const SupportContact& TheSupportContact() {
  static const SupportContact contact{
      {"the " + std::string(kProductName) + " project. Read more in the README and",
       "the manual (man zob); report a problem as the README", "says under \"Reporting a problem\"."},
      "Please report it to the " + std::string(kProductName) + " project (see the README).",
  };
  return contact;
}

void ShowExitReminder() {
  MouseSet();
  WindowSpec window;
  window.top = 6;
  window.left = 9;
  window.bottom = 17;
  window.right = 71;
  window.attr = CalcAttr(3, 0);
  window.sound = WindowSound::Click;
  DrawWindow(window);
  const int c = IsColour() ? 10 : 7;
  SetColor(c, 0);
  Locate(7, 11);
  PrintText("Please remember to ");
  SetColor(15, 0);
  PrintText("back-up your information regularly.");

  SetColor(c, 0);
  Locate(9, 11);
  PrintLine("If you have any questions, problems, comments, suggestions,");
  Locate(10, 11);
  PrintLine("or need modifications to this software, please contact:");

  const SupportContact& who = TheSupportContact();
  Locate(12, 18);
  PrintLine(who.lines[0]);
  Locate(13, 18);
  PrintLine(who.lines[1]);
  Locate(14, 33);
  PrintText(who.lines[2]);

  WaitForOk(16, 40);
  Locate(20, 1);
  SetColor(c, 0);
  ClearScreen();
}

}  // namespace zob
