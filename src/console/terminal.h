// The real terminal: our own renderer and key decoder over the one cell
// array, with capabilities from terminfo.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>

#include "base/program_exit.h"
#include "console/backend.h"

namespace zob {

// Why the terminal cannot be used.
struct TerminalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct SignalSafe;

// What the signal handlers act on: the terminal to give back and the child
// program to end first. A handler can reach only static storage, so the
// one static left is a pointer to this, set for as long as it lives; main
// holds one for the whole program. OpenTerminal needs it; RestoreTerminal,
// SetForegroundChild and CatchEndSignals act on it (and do nothing without
// one).
class TerminalSignals {
 public:
  TerminalSignals();
  ~TerminalSignals();
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;

 private:
  std::unique_ptr<SignalSafe> state_;
};

// Takes over the terminal (raw mode, alternate screen, mouse reporting,
// signal handlers that restore it). Throws TerminalError when standard
// input or output is not a usable terminal.
std::shared_ptr<Backend> OpenTerminal();
// Gives the terminal back as it was; safe to call more than once. With
// FinalScreen::Kept the program's last screen is then written to the normal
// screen, so that what it says stays readable after the end.
void RestoreTerminal(FinalScreen screen = FinalScreen::Cleared);
// The child program running in the foreground (0: none). A signal that ends
// zob (SIGINT, SIGTERM, SIGHUP) ends that child's process group first.
void SetForegroundChild(int pid);
// Without a terminal (a run with nobody there): SIGINT, SIGTERM and SIGHUP
// still end the running child program's process group before the program.
void CatchEndSignals();

}  // namespace zob
