/*
 * Prints the command-line help and the complaint about a drive switch without letters, straight to
 * the console at fixed rows.
 */
#include "screens/command_help.h"

#include "console/console.h"

namespace zob {
namespace {

constexpr char kLine = static_cast<char>(196);

}  // namespace

void ShowMissingDriveLetters(Console& con, const std::string& sw) {
  con.Beep();
  con.Locate(5, 1);
  con.SetColor(15);
  con.PrintLine(sw + " switch was used, but no hard disk drives were specified.");
  // Puts grey on black back, so that later text does not come out in the bright colour of the
  // message.
  con.SetColor(7, 0);
}

void ShowCommandHelp(Console& con) {
  con.Locate(4, 1);
  con.SetColor(0, 3);
  con.PrintLine("Command   Meaning");
  // The rules are 8 and 58 wide with two blanks between, which starts the meanings in column 11.
  con.PrintLine(std::string(8, kLine) + "  " + std::string(58, kLine));
  con.PrintLine("#         Number of tapes (must be first item on command line)");
  con.PrintLine(std::string(13, ' ') + std::string(2, kLine) + " Defaults to 3 or previous number used");
  con.PrintLine("/? or /H  Help (this screen)");
  con.PrintLine("/A        Append to end of tape (tapes are normally over-written)");
  con.PrintLine("/Dxy      Back-up drives x through y only");
  con.PrintLine("/M        Modified files only");
  con.PrintLine("/Nxy      No disk statistics; Back-up drives x through y only");
}

}  // namespace zob
