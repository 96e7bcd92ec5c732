// The command line: the number of tape sets, the drive range and the
// switches, read from the tail as it was typed.
#include "model/command_line.h"

#include <string>

#include "base/program_exit.h"
#include "base/small_utils.h"
#include "console/console.h"
#include "console/terminal.h"
#include "model/run_state.h"

namespace zob {
namespace {

constexpr char kLine = static_cast<char>(196);

// Leading blanks dropped, a to z in capitals.
std::string NormaliseTail(const std::string& raw) {
  size_t start = raw.find_first_not_of(' ');
  std::string tail = start == std::string::npos ? std::string() : raw.substr(start);
  for (char& ch : tail) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return tail;
}

bool Has(const std::string& tail, const char* sw) { return tail.find(sw) != std::string::npos; }

[[noreturn]] void EndWithMissingLetters(const char* sw) {
  Beep();
  Locate(5, 1);
  SetColor(15);
  PrintLine(std::string(sw) + " switch was used, but no hard disk drives were specified.");
  SetColor(7, 0);
  KeepScreenOnExit(true);
  ExitProgram(99);
}

}  // namespace

void ParseCommandLine() {
  RunState& rs = RS();
  const std::string tail = NormaliseTail(rs.CommandTail);

  if (!tail.empty() && tail[0] >= '1' && tail[0] <= '9') {
    rs.HighestSet = tail[0] - '1';
    if (rs.HighestSet > rs.MaxHighestSet) rs.HighestSet = rs.MaxHighestSet;
  }

  rs.DiskStats = true;
  rs.FirstDrive = "C";
  if (Has(tail, "/N")) rs.DiskStats = false;

  if (Has(tail, "/D") || !rs.DiskStats) {
    const char* sw = rs.DiskStats ? "/D" : "/N";
    // The letters follow the switch at once (0-based index p).
    size_t p = tail.find(sw) + 2;
    if (tail.size() <= p) EndWithMissingLetters(sw);
    rs.FirstDrive = std::string(1, tail[p]);
    rs.LastDrive = tail.size() > p + 1 ? std::string(1, tail[p + 1]) : rs.FirstDrive;
    if (TrimCommandArg(rs.LastDrive).empty()) rs.LastDrive = rs.FirstDrive;
    int span = static_cast<unsigned char>(rs.LastDrive[0]) -
               static_cast<unsigned char>(rs.FirstDrive[0]);
    rs.DriveSpan = span < 0 ? -span : span;
  }

  rs.BackupEnabled = !Has(tail, "/T");
  if (Has(tail, "/A")) rs.AppendMode = true;
  if (Has(tail, "/M")) rs.ModifiedOnly = true;

  if (Has(tail, "/?") || Has(tail, "/H")) {
    ShowCommandHelp();
    KeepScreenOnExit(true);
    ExitProgram(99);
  }
}

void ShowCommandHelp() {
  Locate(4, 1);
  SetColor(0, 3);
  PrintLine("Command   Meaning");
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
