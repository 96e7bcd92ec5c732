#include "model/command_line.h"

#include <string>

#include "base/small_utils.h"

namespace zob {
namespace {

// Leading blanks dropped, a to z in capitals.
std::string NormaliseTail(const std::string& raw) {
  size_t start = raw.find_first_not_of(' ');
  std::string tail = start == std::string::npos ? std::string() : raw.substr(start);
  for (char& ch : tail) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return tail;
}

bool IsLetter(char ch) { return ch >= 'A' && ch <= 'Z'; }

bool Has(const std::string& tail, const char* sw) { return tail.find(sw) != std::string::npos; }

}  // namespace

CommandLineOptions ReadCommandLine(const std::string& typed) {
  CommandLineOptions o;
  const std::string tail = NormaliseTail(typed);

  if (!tail.empty() && tail[0] >= '1' && tail[0] <= '9') o.highestSet = tail[0] - '1';

  if (Has(tail, "/N")) o.diskStats = false;

  if (Has(tail, "/D") || !o.diskStats) {
    const char* sw = o.diskStats ? "/D" : "/N";
    // The letters follow the switch at once (0-based index p).
    size_t p = tail.find(sw) + 2;
    if (tail.size() <= p) {
      o.switchWithoutLetters = sw;
      return o;
    }
    o.firstDrive = std::string(1, tail[p]);
    std::string last = tail.size() > p + 1 ? std::string(1, tail[p + 1]) : o.firstDrive;
    // Anything but a letter after the first drive (a blank, the next
    // switch) ends the range there; a first drive that is no letter is a
    // range of that one "drive", which backs up nothing.
    if (TrimCommandArg(last).empty() || !IsLetter(last[0]) || !IsLetter(o.firstDrive[0]))
      last = o.firstDrive;
    int span = static_cast<unsigned char>(last[0]) - static_cast<unsigned char>(o.firstDrive[0]);
    o.driveSpan = span < 0 ? -span : span;
    o.lastDrive = last;
  }

  o.backupEnabled = !Has(tail, "/T");
  o.appendMode = Has(tail, "/A");
  o.modifiedOnly = Has(tail, "/M");
  o.help = Has(tail, "/?") || Has(tail, "/H");
  return o;
}

void ApplyCommandLine(RunState& rs, const CommandLineOptions& o) {
  if (o.highestSet) rs.rotation.highestSet = *o.highestSet > rs.MaxHighestSet ? rs.MaxHighestSet : *o.highestSet;
  rs.DiskStats = o.diskStats;
  rs.FirstDrive = o.firstDrive;
  if (o.lastDrive) {
    rs.LastDrive = *o.lastDrive;
    rs.DriveSpan = o.driveSpan;
  }
  rs.BackupEnabled = o.backupEnabled;
  if (o.appendMode) rs.AppendMode = true;
  if (o.modifiedOnly) rs.ModifiedOnly = true;
}

}  // namespace zob
