#include "screens/config_save.h"

#include <string>

#include "console/console.h"
#include "model/run_state.h"
#include "ui/exit_reminder.h"
#include "ui/inform.h"

namespace zob {
namespace {

std::string Blank(int n) { return " " + std::to_string(n) + " "; }

void ReportNoBlock() {
  PrintLine("Couldn't find configuration in EXE file!");
  Beep();
  PrintLine("Please re-load zob from your original floppy disk.");
}

void ReportLengths(const std::string& oldText, const std::string& newText) {
  Beep();
  PrintLine("");
  PrintLine("Error matching lengths " + std::string(2, static_cast<char>(196)) +
            Blank(static_cast<int>(newText.size())) + "<>" + Blank(static_cast<int>(oldText.size())));
  PrintLine("This should never happen!");
  PrintLine(TheSupportContact().reportLine);
  PrintLine("");
  PrintLine("Original [" + oldText + "]");
  PrintLine("New str  [" + newText + "]");
}

}  // namespace

SaveReport ReportConfigSave(const RunState& rs, const ConfigSave& save) {
  switch (save.result) {
    case ConfigSave::kSaved: return SaveReport::Continue;
    case ConfigSave::kNotSaved:
      if (save.beep) Beep();
      Inform({.row = 8,
              .col = 10,
              .width = 60,
              .kind = BoxKind::Note,
              .mouse = rs.MousePresent,
              .sound = WindowSound::Chirp,
              .message = save.message});
      return SaveReport::Continue;
    case ConfigSave::kNoBlockInExecutable: ReportNoBlock(); return SaveReport::EndProgram;
    case ConfigSave::kLengthsDiffer:
      ReportLengths(rs.ConfigText, save.newText);
      return SaveReport::EndProgram;
  }
  return SaveReport::Continue;
}

}  // namespace zob
