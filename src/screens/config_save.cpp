/*
 * Shows the user how a save of the set-up ended and tells the caller whether to go on. Nothing
 * here ends the program: after EndProgram the caller must do that, and must leave the printed
 * report on the screen.
 */
#include "screens/config_save.h"

#include <string>

#include "console/console.h"
#include "model/run_state.h"
#include "ui/exit_reminder.h"
#include "ui/inform.h"

namespace zob {
namespace {

// Sets a blank on both sides of a number, so lengths 120 and 118 read " 120 <> 118 " in the
// message.
std::string Blank(int n) { return " " + std::to_string(n) + " "; }

void ReportNoBlock(Console& con) {
  con.PrintLine("Couldn't find configuration in EXE file!");
  con.Beep();
  con.PrintLine("Please re-load zob from your original floppy disk.");
}

void ReportLengths(Console& con, const std::string& oldText, const std::string& newText) {
  con.Beep();
  con.PrintLine("");
  con.PrintLine("Error matching lengths " + std::string(2, static_cast<char>(196)) +
                Blank(static_cast<int>(newText.size())) + "<>" + Blank(static_cast<int>(oldText.size())));
  con.PrintLine("This should never happen!");
  con.PrintLine(TheSupportContact().reportLine);
  con.PrintLine("");
  // The brackets make blanks at either end of the texts visible, which matters when only the
  // lengths differ.
  con.PrintLine("Original [" + oldText + "]");
  con.PrintLine("New str  [" + newText + "]");
}

}  // namespace

SaveReport ReportConfigSave(Console& con, const RunState& rs, const ConfigSave& save) {
  switch (save.result) {
    case ConfigSave::kSaved: return SaveReport::Continue;
    case ConfigSave::kNotSaved:
      if (save.beep) con.Beep();
      Inform(con, {.row = 8,
                   .col = 10,
                   .width = 60,
                   .kind = BoxKind::Note,
                   .mouse = rs.MousePresent,
                   .sound = WindowSound::Chirp,
                   .message = save.message});
      return SaveReport::Continue;
    case ConfigSave::kNoBlockInExecutable: ReportNoBlock(con); return SaveReport::EndProgram;
    case ConfigSave::kLengthsDiffer:
      // ConfigText is the text held in the run state; its length is shown on the right, that of
      // the new text on the left.
      ReportLengths(con, rs.ConfigText, save.newText);
      return SaveReport::EndProgram;
  }
  return SaveReport::Continue;
}

}  // namespace zob
