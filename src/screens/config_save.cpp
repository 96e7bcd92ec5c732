/*
 * Hands the run's state to WriteConfiguration and turns its result into silence, a note box or a
 * closing report. Only the first two return to the caller. Both reports print plain lines instead
 * of opening a box, and ask for the screen to be kept before they exit, since nothing after
 * ExitProgram runs.
 */
#include "screens/config_save.h"

#include <string>

#include "base/program_exit.h"
#include "console/console.h"
#include "console/terminal.h"
#include "model/config_block.h"
#include "model/run_state.h"
#include "ui/exit_reminder.h"
#include "ui/inform.h"

namespace zob {
namespace {

std::string Blank(int n) { return " " + std::to_string(n) + " "; }

[[noreturn]] void ReportNoBlock() {
  PrintLine("Couldn't find configuration in EXE file!");
  Beep();
  PrintLine("Please re-load zob from your original floppy disk.");
  KeepScreenOnExit(true);
  ExitProgram(0);
}

[[noreturn]] void ReportLengths(const std::string& oldText, const std::string& newText) {
  Beep();
  PrintLine("");
  // The new length comes first here, while the texts below start with the old one; their brackets
  // make blanks at either end visible.
  PrintLine("Error matching lengths " + std::string(2, static_cast<char>(196)) +
            Blank(static_cast<int>(newText.size())) + "<>" +
            Blank(static_cast<int>(oldText.size())));
  PrintLine("This should never happen!");
  PrintLine(TheSupportContact().reportLine);
  PrintLine("");
  PrintLine("Original [" + oldText + "]");
  PrintLine("New str  [" + newText + "]");
  KeepScreenOnExit(true);
  ExitProgram(0);
}

}  // namespace

void SaveConfiguration(RunState& rs) {
  const ConfigSave save = WriteConfiguration(rs);
  switch (save.result) {
    case ConfigSave::kSaved:
      return;
    case ConfigSave::kNotSaved:
      if (save.beep) Beep();
      Inform({.row = 8, .col = 10, .width = 60, .kind = BoxKind::Note,
              .mouse = rs.MousePresent, .sound = WindowSound::Chirp,
              .message = save.message});
      return;
    case ConfigSave::kNoBlockInExecutable:
      // No break is needed: the report never returns, so control can't fall into the next case.
      ReportNoBlock();
    case ConfigSave::kLengthsDiffer:
      ReportLengths(rs.ConfigText, save.newText);
  }
}

}  // namespace zob
