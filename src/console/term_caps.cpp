// Kept apart: <term.h> defines macros under many everyday names.
#include "console/term_caps.h"

#include <unistd.h>

// clang-format off
#include <curses.h>
#include <term.h>
// clang-format on

namespace zob {
namespace {

bool Valid(const char* s) { return s != nullptr && s != reinterpret_cast<const char*>(-1); }

// The capability's string without padding ("$<5>"), which only delays
// output on real serial terminals.
std::string Str(const char* name) {
  const char* s = tigetstr(name);
  if (!Valid(s)) return {};
  std::string out;
  for (const char* p = s; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* q = p + 2;
      while (*q != '\0' && *q != '>') ++q;
      if (*q == '>') {
        p = q;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

}  // namespace

TermCaps LoadTermCaps(const char* term) {
  TermCaps caps;
  int err = 0;
  if (setupterm(term, -1, &err) != OK) return caps;
  caps.known = true;
  caps.colours = tigetnum("colors");
  if (caps.colours < 0) caps.colours = -1;
  caps.directColour = tigetflag("RGB") > 0 || tigetflag("Tc") > 0;
  caps.smcup = Str("smcup");
  caps.rmcup = Str("rmcup");
  caps.smkx = Str("smkx");
  caps.rmkx = Str("rmkx");
  caps.civis = Str("civis");
  caps.cnorm = Str("cnorm");
  caps.sgr0 = Str("sgr0");
  caps.acsc = Str("acsc");
  caps.smacs = Str("smacs");
  caps.rmacs = Str("rmacs");
  caps.enacs = Str("enacs");
  caps.cursorShape = !Str("Ss").empty();
  caps.cursorShapeReset = Str("Se");
  caps.mouseKey = !Str("kmous").empty();
  del_curterm(cur_term);
  return caps;
}

}  // namespace zob
