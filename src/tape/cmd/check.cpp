// zob-tape check: is a cartridge in the drive? zob runs it before the first
// drive and after the last; row 4 starts with "No tape" when there is none.
// It draws its own screen whole.
#include <iostream>

#include "tape/cmd/commands.h"
#include "tape/format/error.h"
#include "tape/medium/lock.h"
#include "tape/medium/medium.h"
#include "tape/cmd/report.h"
#include "tape/format/label.h"

namespace zobtape {
namespace {

int NoTape(Screen& s, const std::string& why, const std::string& whatToDo) {
  s.Row(kRowStatus, "");
  std::vector<std::string> lines = WrapNote(why, 71);
  int row = kRowNoTape;
  for (size_t i = 0; i < lines.size() && row < kRowLast - 2; ++i, ++row) {
    if (i == 0)
      s.NoTape(lines[0]);
    else
      s.Row(row, "     " + lines[i]);
  }
  ++row;
  for (const auto& line : WrapNote(whatToDo, 76))
    if (row < kRowLast - 1) s.Row(row++, "  " + line);
  s.MoveTo(row, 1);
  s.Flush();
  HoldForAPerson(s);
  return kExitEarly;
}

// The line of the cartridge in the drive: its name and set.
std::string CartridgeLine(Medium& medium) {
  auto label = medium.ReadLabel();
  std::string line = "Cartridge " + Shorten(medium.CartridgeName(), 40) + ": ";
  line += label                   ? SetName(label->set)
          : medium.LabelDamaged() ? std::string("its label is damaged: nothing is written on it")
                                  : std::string("blank, not labelled yet");
  if (auto leftover = medium.Leftover()) line += "  (an unfinished back-up is left)";
  return line;
}

// The drive, locked while it is looked at: a new run started, and the
// cartridge in it, or why there is none. Throws TapeError when another
// command holds it.
int CheckDrive(Screen& s, const DriveSpec& drive) {
  DriveLock lock(drive);
  std::string runNote;
  try {
    StartRun(drive);
  } catch (const TapeError& e) {
    // A write-protected drive can still be read; a back-up will say
    // that it cannot write.
    runNote = e.what();
  }
  auto medium = OpenMedium(drive);
  if (auto why = medium->WhyNotReady(Access::Read)) {
    if (IsAbsentDevice(drive))
      return NoTape(s, *why,
                    "Attach the tape drive or load its driver, or export TAPE=DIR (a directory of "
                    "cartridges; zob-tape insert NAME puts one in) and start again.");
    return NoTape(s, *why,
                  "Insert a cartridge (zob-tape insert NAME for a drive directory) and start again.");
  }
  s.Row(3, CartridgeLine(*medium));
  s.Row(kRowNoTape, "Ready.");
  if (!runNote.empty()) s.Row(kRowNoTape + 2, "  " + Shorten("Nothing can be written here: " + runNote, 76));
  s.MoveTo(5, 1);
  s.Flush();
  return kExitDone;
}

}  // namespace

int Check() {
  Screen s;
  // After the last drive the terminal still shows that back-up's screen.
  s.Clear();
  std::optional<DriveSpec> drive;
  try {
    drive = ResolveDrive();
  } catch (const BadInput& bad) {
    s.Row(2, std::string("zob-tape: ") + bad.what());
    std::cerr << "zob-tape: " << bad.what() << "\n";
    NoTape(s, "the drive cannot be used.", "Set TAPE to a tape device or a drive directory.");
    return kExitBadInput;
  }
  s.Row(2, "zob-tape: tape drive " + Shorten(drive->path, 58));
  try {
    return CheckDrive(s, *drive);
  } catch (const TapeError& e) {
    return NoTape(s, e.what(), "Wait for the other command to end, or see zob-tape status.");
  }
}

}  // namespace zobtape
