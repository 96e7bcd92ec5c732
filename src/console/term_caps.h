// What the terminal capability database says about the terminal in use.
#pragma once
#include <string>

namespace zob {

struct TermCaps {
  bool known = false;         // the terminal type has an entry
  int colours = -1;           // -1: the entry does not say
  bool directColour = false;  // RGB or Tc: any colour by its red, green and blue
  std::string smcup, rmcup, smkx, rmkx, civis, cnorm, sgr0;
  std::string acsc, smacs, rmacs, enacs;  // the line-drawing set
  std::string cursorShapeReset;           // Se
  bool cursorShape = false;               // Ss
  bool mouseKey = false;                  // kmous
};

// Reads the entry of TERM (or `term` when given). Never fails: an unknown
// type gives `known` false and empty strings.
TermCaps LoadTermCaps(const char* term = nullptr);

}  // namespace zob
