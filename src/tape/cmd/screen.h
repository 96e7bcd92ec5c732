// zob-tape's screen: ANSI cursor positioning on the 80 x 25 terminal zob
// gives it, and the keys that end a run early (Esc, Ctrl-C).
#pragma once
#include <string>
#include <string_view>

namespace zobtape {

class Screen {
 public:
  // text at row and col (1-based), clipped to the row.
  void At(int row, int col, std::string_view text);
  // The whole row: text from column 1, the rest of the row cleared.
  void Row(int row, std::string_view text);
  // A label from column 3 and a figure from the column zob reads the byte
  // count from.
  void Figure(int row, std::string_view label, std::string_view value);
  // The tape check's answer when the drive cannot be used: "No tape: why".
  void NoTape(std::string_view why);
  // A run that did not complete (what is "Backup" or "Verify"): the reason
  // on the status row, from column 4 when there was nothing to do, and
  // "what terminated." on the end row, followed by the reason in zob's
  // words (forZob) when there is one.
  void Ended(std::string_view what, std::string_view reason, bool nothingToDo, std::string_view forZob = {});
  void Clear();
  void MoveTo(int row, int col);
  void Flush();
  ~Screen() { Flush(); }

 private:
  std::string out_;
};

// Puts the terminal (when standard input is one) into raw mode for the
// life of the object and turns SIGINT, SIGTERM and SIGHUP into a cancel.
class CancelKeys {
 public:
  CancelKeys();
  ~CancelKeys();
  CancelKeys(const CancelKeys&) = delete;
  CancelKeys& operator=(const CancelKeys&) = delete;
  int Fd() const { return fd_; }  // -1 when there is no terminal
  // Reads what was typed; true once Esc or Ctrl-C came, or a signal.
  bool Cancelled();
  // Whether SIGINT, SIGTERM or SIGHUP came.
  bool Signalled() const;

 private:
  int fd_ = -1;
  bool raw_ = false;
  bool cancelled_ = false;
  std::string pending_;
  struct Saved;
  Saved* saved_ = nullptr;
};

// Whether typed bytes hold a cancel: Ctrl-C, or an Esc on its own (not
// the Esc that starts the sequence of an arrow or function key).
bool HoldsCancel(std::string_view bytes);

}  // namespace zobtape
