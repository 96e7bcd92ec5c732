/*
 * Turns the typed tail into options in ReadCommandLine, finds the pieces of it that have no
 * meaning in IgnoredSwitches, and copies the options into the run state in ApplyCommandLine.
 * Switches are found by searching the whole capitalised tail, so their order and the blanks
 * between them do not matter. ApplyCommandLine needs the values of the configuration block in the
 * run state first: that block sets MaxHighestSet and would overwrite the number of sets and the
 * switches.
 */
#include "model/command_line.h"

#include <algorithm>
#include <string>

#include "base/small_utils.h"

namespace zob {
namespace {

// Leading blanks dropped, a to z in capitals.
std::string NormaliseTail(const std::string& raw) {
  // A tail of blanks only gives npos, and substr(npos) would throw, so that case becomes an empty
  // string.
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
    // With both switches typed, the letters after /N count: "/DCD /NEF" gives E to F.
    const char* sw = o.diskStats ? "/D" : "/N";
    // The letters follow the switch at once (0-based index p).
    size_t p = tail.find(sw) + 2;
    // This return comes before the other switches are read, so "/M /D" leaves modifiedOnly false.
    if (tail.size() <= p) {
      o.switchWithoutLetters = sw;
      return o;
    }
    o.firstDrive = std::string(1, tail[p]);
    std::string last = tail.size() > p + 1 ? std::string(1, tail[p + 1]) : o.firstDrive;
    // Anything but a letter after the first drive (a blank, the next
    // switch) ends the range there; a first drive that is no letter is a
    // range of that one "drive", which backs up nothing.
    if (TrimCommandArg(last).empty() || !IsLetter(last[0]) || !IsLetter(o.firstDrive[0])) last = o.firstDrive;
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

std::vector<std::string> IgnoredSwitches(const std::string& tail) {
  std::vector<std::string> ignored;
  std::vector<std::string> words;
  for (size_t at = 0; (at = tail.find_first_not_of(' ', at)) != std::string::npos;) {
    // npos is the largest size_t, so min makes the last word end at the end of the tail.
    const size_t end = std::min(tail.find(' ', at), tail.size());
    words.push_back(tail.substr(at, end - at));
    at = end;
  }
  const std::string known = "ADMNT?H";
  for (size_t k = 0; k < words.size(); ++k) {
    std::string word = words[k];
    // The number may be joined to a switch: "3/X" leaves "/X" to be checked, and "3" alone leaves
    // nothing.
    if (k == 0 && word[0] >= '1' && word[0] <= '9') word.erase(0, 1);
    if (word.empty()) continue;
    if (word[0] != '/') {
      const std::string before = k > 0 ? NormaliseTail(words[k - 1]) : std::string();
      if (before != "/D" && before != "/N") ignored.push_back(words[k]);
      continue;
    }
    // "/DCD/M": one switch after each slash
    for (size_t at = 0; at < word.size();) {
      const size_t next = std::min(word.find('/', at + 1), word.size());
      const std::string piece = word.substr(at, next - at);
      if (piece.size() < 2 || known.find(NormaliseTail(piece.substr(1, 1))) == std::string::npos)
        ignored.push_back(piece);
      at = next;
    }
  }
  return ignored;
}

void ApplyCommandLine(RunState& rs, const CommandLineOptions& o) {
  if (o.highestSet)
    rs.rotation.highestSet = *o.highestSet > rs.MaxHighestSet ? rs.MaxHighestSet : *o.highestSet;
  rs.DiskStats = o.diskStats;
  rs.FirstDrive = o.firstDrive;
  // Without a typed range LastDrive stays as it was; PlanDrives takes an empty one as a range to
  // find by measuring.
  if (o.lastDrive) {
    rs.LastDrive = *o.lastDrive;
    rs.DriveSpan = o.driveSpan;
  }
  rs.BackupEnabled = o.backupEnabled;
  if (o.appendMode) rs.AppendMode = true;
  if (o.modifiedOnly) rs.ModifiedOnly = true;
}

}  // namespace zob
