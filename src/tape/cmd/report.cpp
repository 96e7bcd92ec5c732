#include "tape/cmd/report.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace zobtape {

std::string Shorten(const std::string& s, size_t width) {
  if (s.size() <= width) return s;
  return "..." + s.substr(s.size() - (width - 3));
}

namespace {
void WaitForEnterOrEsc(const CancelKeys& keys);
}  // namespace

std::vector<std::string> WrapNote(const std::string& note, size_t width) {
  std::vector<std::string> lines;
  std::string_view rest = note;
  std::string indent;
  while (rest.size() + indent.size() > width) {
    size_t room = width - indent.size();
    size_t cut = rest.rfind(' ', room);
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

namespace {
void WaitForEnterOrEsc(const CancelKeys& keys) {
  std::string typed;
  while (true) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int rc = ::poll(&p, 1, -1);
    if (rc < 0 && errno != EINTR) return;
    if (keys.Signalled()) return;
    if (rc <= 0) continue;
    char buf[64];
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;  // the terminal went away
    if (n < 0) continue;
    typed.assign(buf, static_cast<size_t>(n));
    if (typed.find('\r') != std::string::npos || typed.find('\n') != std::string::npos) return;
    if (HoldsCancel(typed)) return;
  }
}
}  // namespace

std::string ReasonForZob(const std::string& reason) {
  std::string text = reason;
  constexpr std::string_view kRefused = "Refused: ";
  if (text.starts_with(kRefused)) text.erase(0, kRefused.size());
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  const bool word = text.size() > 1 && text[1] >= 'a' && text[1] <= 'z';
  if (word && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

int Terminated(Screen& s, const std::string& what, const std::string& reason,
               const std::vector<std::string>& notes, Ending ending, const std::string& forZob) {
  const std::string cell =
      ending != Ending::Failed ? std::string() : !forZob.empty() ? forZob : ReasonForZob(reason);
  s.Ended(what, reason, ending == Ending::NothingToDo, cell);
  int row = kRowNotes;
  for (const auto& n : notes)
    for (const auto& line : WrapNote(n, 76)) {
      if (row > kRowLast - 2) break;
      s.Row(row++, "  " + line);
    }
  s.MoveTo(kRowLast, 1);
  s.Flush();
  if (ending == Ending::Failed) HoldForAPerson(s);
  return kExitEarly;
}

}  // namespace zobtape
