// How a screen command ends. zob reads the cells of the last screen: a run
// that did not complete shows its reason on row 3 from column 3 (so column
// 3 is not blank) and "terminated" on row 9 from column 10; a run that
// found nothing to do has a blank in column 3. A failure or a refusal keeps
// its screen until Enter or Esc when a person is there to read it.
#pragma once
#include <string>
#include <vector>

#include "contract/tape_screen.h"
#include "tape/cmd/screen.h"

namespace zobtape {

inline constexpr int kExitDone = 0, kExitEarly = 1, kExitBadInput = 2;

// Screen rows of a back-up or verification; the status, "No tape", byte
// and end rows are the ones zob reads back.
inline constexpr int kRowTitle = 1, kRowCartridge = tapescreen::kCartridgeRow,
                     kRowStatus = tapescreen::kStatusRow, kRowNoTape = tapescreen::kNoTapeRow,
                     kRowBytes = tapescreen::kByteCountRow, kRowFiles = 6, kRowRate = 7, kRowLeft = 8,
                     kRowEnd = tapescreen::kEndRow, kRowCompression = 10, kRowNow = 11, kRowSkipped = 12,
                     kRowNotes = 14, kRowLast = 24;

enum class Ending {
  NothingToDo,  // blank in column 3: zob reads "no files to back up"
  Cancelled,    // the user asked for it: no need to hold the screen
  Failed,       // a fault, a refusal, bad input: held for a person to read
};

// Draws the end of a run that did not complete and, for a failure with a
// person at the terminal, waits for Enter or Esc. Returns kExitEarly. A
// failure leaves zob its reason in a few words: forZob, or else the reason
// itself ("Refused: x." reads "x").
int Terminated(Screen& s, const std::string& what, const std::string& reason,
               const std::vector<std::string>& notes, Ending ending = Ending::Failed,
               const std::string& forZob = {});
// The end of a back-up or verification (what) refused because another
// command holds the drive (why: the lock's words), saying how to try again
// ("run the back-up again"). Returns kExitEarly.
int RefusedForABusyDrive(Screen& s, const std::string& what, const std::string& why,
                         const std::string& again);
// The reason as zob shows it after "Back-up Cancelled: ".
std::string ReasonForZob(const std::string& reason);

// Whether a person is there to read a screen: standard input is a terminal
// and ZOB_UNATTENDED is not 1.
bool SomeoneIsThere();

// Shows "Press Enter or Esc to go on." on the last row and waits for one of
// them (or the end of the terminal, or a signal) when someone is there.
void HoldForAPerson(Screen& s);

// A message box in the notes' rows: title in its top line, text wrapped
// inside it, the keys it takes last. Waits for Enter (true) or Esc, Ctrl-C,
// a signal or the end of the terminal (false), then clears its rows.
bool AskInBox(Screen& s, const CancelKeys& keys, const std::string& title,
              const std::vector<std::string>& text);

std::string Shorten(const std::string& s, size_t width);
// A note in lines of at most width, broken at blanks; the lines after the
// first indented.
std::vector<std::string> WrapNote(const std::string& note, size_t width);

}  // namespace zobtape
