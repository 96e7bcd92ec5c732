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

void ShowExitReminder(Console& con) {
  MouseSet(con);
  WindowSpec window;
  window.top = 6;
  window.left = 9;
  window.bottom = 17;
  window.right = 71;
  window.attr = CalcAttr(3, 0);
  window.sound = WindowSound::Click;
  DrawWindow(con, window);
  const int c = con.IsColour() ? 10 : 7;
  con.SetColor(c, 0);
  con.Locate(7, 11);
  con.PrintText("Please remember to ");
  con.SetColor(15, 0);
  con.PrintText("back-up your information regularly.");

  con.SetColor(c, 0);
  con.Locate(9, 11);
  con.PrintLine("If you have any questions, problems, comments, suggestions,");
  con.Locate(10, 11);
  con.PrintLine("or need modifications to this software, please contact:");

  const SupportContact& who = TheSupportContact();
  con.Locate(12, 18);
  con.PrintLine(who.lines[0]);
  con.Locate(13, 18);
  con.PrintLine(who.lines[1]);
  con.Locate(14, 33);
  con.PrintText(who.lines[2]);

  WaitForOk(con, 16, 40);
  con.Locate(20, 1);
  con.SetColor(c, 0);
  con.ClearScreen();
}

}  // namespace zob
