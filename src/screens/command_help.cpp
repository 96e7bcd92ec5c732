/*
 * Prints the two command-line screens from fixed rows: the message starts on row 5, the help on
 * row 4. Neither function ends the program, so what follows is left to the caller.
 */
#include "screens/command_help.h"

#include "console/console.h"

namespace zob {
namespace {

constexpr char kLine = static_cast<char>(196);

}  // namespace

void ShowMissingDriveLetters(const std::string& sw) {
  Beep();
  Locate(5, 1);
  SetColor(15);
  PrintLine(sw + " switch was used, but no hard disk drives were specified.");
  SetColor(7, 0);
}

void ShowCommandHelp() {
  Locate(4, 1);
  SetColor(0, 3);
  PrintLine("Command   Meaning");
  // The rules match the columns below: 8 for the command, 2 blanks, then 58 for the meaning.
  PrintLine(std::string(8, kLine) + "  " + std::string(58, kLine));
  PrintLine("#         Number of tapes (must be first item on command line)");
  PrintLine(std::string(13, ' ') + std::string(2, kLine) + " Defaults to 3 or previous number used");
  PrintLine("/? or /H  Help (this screen)");
  PrintLine("/A        Append to end of tape (tapes are normally over-written)");
  PrintLine("/Dxy      Back-up drives x through y only");
  PrintLine("/M        Modified files only");
  PrintLine("/Nxy      No disk statistics; Back-up drives x through y only");
}

}  // namespace zob
