/*
 * Draws the closing screens of a command and waits for the person reading them. Terminated puts
 * the reason and the wrapped notes on the screen and, for a failure, goes on to HoldForAPerson;
 * RefusedForABusyDrive is Terminated with fixed wording. HoldForAPerson and AskInBox share one
 * wait for Enter or Esc, the first with CancelKeys of its own, the second with the caller's. Both
 * flush the screen before they wait, as the text would otherwise not be sure to show.
 */
#include "tape/cmd/report.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace zobtape {

// Keeps the end of the text, which tells paths apart better than the start: "/home/user/docs" at
// width 10 becomes "...er/docs". The width must be at least 3, the room the dots take.
std::string Shorten(const std::string& s, size_t width) {
  if (s.size() <= width) return s;
  return "..." + s.substr(s.size() - (width - 3));
}

namespace {
bool WaitForEnterOrEsc(const CancelKeys& keys);
}  // namespace

// Fills each line as far as it goes. At width 10, "one two three" gives "one two" and then "three"
// after four blanks. The width must be more than those four, or no room is left for text; an empty
// note still gives one empty line.
std::vector<std::string> WrapNote(const std::string& note, size_t width) {
  std::vector<std::string> lines;
  std::string_view rest = note;
  std::string indent;
  while (rest.size() + indent.size() > width) {
    size_t room = width - indent.size();
    // The search starts at index room, one past the last character that fits, so a word ending
    // exactly at the edge stays on its line.
    size_t cut = rest.rfind(' ', room);
    // A word longer than the room is cut at the edge; a cut of 0 would take nothing off and the
    // loop would not end.
    if (cut == std::string_view::npos || cut == 0) cut = room;
    lines.push_back(indent + std::string(rest.substr(0, cut)));
    rest.remove_prefix(cut);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    indent = "    ";
  }
  lines.push_back(indent + std::string(rest));
  return lines;
}

bool SomeoneIsThere() {
  const char* unattended = std::getenv("ZOB_UNATTENDED");
  if (unattended && std::string_view(unattended) == "1") return false;
  return ::isatty(STDIN_FILENO) == 1;
}

void HoldForAPerson(Screen& s) {
  if (!SomeoneIsThere()) return;
  s.Row(kRowLast, "  Press Enter or Esc to go on.");
  s.MoveTo(kRowLast, 1);
  s.Flush();
  {
    CancelKeys keys;  // raw keys; a signal also ends the wait
    WaitForEnterOrEsc(keys);
  }
  s.Row(kRowLast, "");
  s.MoveTo(kRowLast, 1);
  s.Flush();
}

bool AskInBox(Screen& s, const CancelKeys& keys, const std::string& title,
              const std::vector<std::string>& text) {
  constexpr int kLeft = 8, kWidth = 64, kTop = kRowNotes;
  std::vector<std::string> lines;
  for (const auto& t : text)
    for (auto& l : WrapNote(t, kWidth - 4)) lines.push_back(std::move(l));
  lines.push_back("");
  lines.push_back("Enter: go on     Esc: end the back-up");
  // The bottom edge goes no lower than row 23. Three lines put it on row 18; rows 15 to 22 hold at
  // most eight, the blank and the line of keys included.
  const int bottom = std::min<int>(kTop + static_cast<int>(lines.size()) + 1, kRowLast - 1);
  // Cuts or pads the text to 60 characters and adds two on each side, which makes the 64 of
  // kWidth.
  auto framed = [&](const std::string& inner, char fill) {
    std::string row = inner.substr(0, kWidth - 4);
    row.resize(kWidth - 4, fill);
    return std::string(fill == '-' ? "+-" : "| ") + row + (fill == '-' ? "-+" : " |");
  };
  std::string head = " " + title + " ";
  // Only the dashes before the title are counted; framed fills in the rest. A title of 9 makes a
  // head of 11, with 24 dashes before it and 25 after. The head must fit in 60, or the subtraction
  // wraps round.
  std::string top = framed(std::string((kWidth - 4 - head.size()) / 2, '-') + head, '-');
  for (int row = kTop; row <= kRowLast - 1; ++row) s.Row(row, "");
  s.At(kTop, kLeft, top);
  for (size_t i = 0; i < lines.size() && kTop + 1 + static_cast<int>(i) < bottom; ++i)
    s.At(kTop + 1 + static_cast<int>(i), kLeft, framed(lines[i], ' '));
  s.At(bottom, kLeft, framed("", '-'));
  s.MoveTo(kRowLast, 1);
  s.Flush();
  const bool enter = WaitForEnterOrEsc(keys);
  for (int row = kTop; row <= bottom; ++row) s.Row(row, "");
  s.Flush();
  return enter;
}

namespace {
// true for Enter; false for Esc, Ctrl-C, a signal or the end of the terminal.
bool WaitForEnterOrEsc(const CancelKeys& keys) {
  std::string typed;
  while (true) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int rc = ::poll(&p, 1, -1);
    if (rc < 0 && errno != EINTR) return false;
    // Looked at after every return from poll and before reading, so a signal that interrupts the
    // wait ends it. An interruption that keys does not report just polls again.
    if (keys.Signalled()) return false;
    if (rc <= 0) continue;
    char buf[64];
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;  // the terminal went away
    if (n < 0) continue;
    typed.assign(buf, static_cast<size_t>(n));
    // Each read is judged by itself, and Enter is looked for first: it wins when both keys arrive
    // together.
    if (typed.find('\r') != std::string::npos || typed.find('\n') != std::string::npos) return true;
    if (HoldsCancel(typed)) return false;
  }
}
}  // namespace

std::string ReasonForZob(const std::string& reason) {
  std::string text = reason;
  constexpr std::string_view kRefused = "Refused: ";
  if (text.starts_with(kRefused)) text.erase(0, kRefused.size());
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  // Only a capital followed by a small letter is lowered: "Refused: The drive is busy." becomes
  // "the drive is busy", while "TAPE=x" keeps its capitals.
  const bool word = text.size() > 1 && text[1] >= 'a' && text[1] <= 'z';
  if (word && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

int Terminated(Screen& s, const std::string& what, const std::string& reason,
               const std::vector<std::string>& notes, Ending ending, const std::string& forZob) {
  const std::string cell = ending != Ending::Failed ? std::string()
                           : !forZob.empty()        ? forZob
                                                    : ReasonForZob(reason);
  s.Ended(what, reason, ending == Ending::NothingToDo, cell);
  int row = kRowNotes;
  for (const auto& n : notes)
    for (const auto& line : WrapNote(n, 76)) {
      // Notes fill rows 14 to 22 at most. The break leaves only the inner loop, but row stays past
      // the limit, so later notes draw nothing either.
      if (row > kRowLast - 2) break;
      s.Row(row++, "  " + line);
    }
  s.MoveTo(kRowLast, 1);
  s.Flush();
  if (ending == Ending::Failed) HoldForAPerson(s);
  return kExitEarly;
}

// The reason given to zob is why itself, since ReasonForZob takes off the "Refused: " and the full
// stop added here.
int RefusedForABusyDrive(Screen& s, const std::string& what, const std::string& why,
                         const std::string& again) {
  return Terminated(s, what, "Refused: " + why + ".",
                    {"Another zob-tape command is using the drive. Wait for it to end, then " + again + "."});
}

}  // namespace zobtape
