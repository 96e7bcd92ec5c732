// How the terminal is driven, decided from what is known about it before
// any of it is touched: the environment, terminfo's entry, the locale and
// whether there is a console speaker. Pure; the terminal backend then makes
// the system calls.
#pragma once
#include <string>

#include "console/glyphs.h"
#include "console/term_caps.h"

namespace zob {

// What the program finds out about the terminal.
struct TerminalFacts {
  std::string term;       // TERM
  std::string colorTerm;  // COLORTERM
  bool noColor = false;   // NO_COLOR set and not empty
  bool noMouse = false;   // ZOB_NO_MOUSE=1
  bool quiet = false;     // ZOB_QUIET=1: no window pacing and no tones
  bool utf8 = true;       // the user's locale reads UTF-8
  bool speaker = false;   // a Linux console's speaker answers
  TermCaps caps;          // the entry of TERM
};

// What the backend does with the terminal.
struct TerminalPlan {
  int colours = 0;           // the renderer's count of colours
  bool mouse = false;        // report the mouse (buttons and motion, SGR form)
  bool cursorShape = false;  // the cursor's shape is set, and reset on the way out
  bool quiet = false;
  bool speaker = false;
  GlyphSet glyphs;
  // The control strings that take the terminal (alternate screen, keypad
  // mode, cursor hidden, line drawing, wrapping, the mouse) and give it
  // back as it was.
  std::string take, give;
};

// Terminal types known to speak the xterm control sequences (used for what
// a missing terminfo entry does not say).
bool XtermLike(const std::string& term);

TerminalPlan PlanTerminal(const TerminalFacts& facts);

}  // namespace zob
