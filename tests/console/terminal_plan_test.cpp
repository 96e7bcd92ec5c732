// How the terminal is taken and given back, decided from its terminfo entry
// and the environment before any system call.
#include "console/terminal_plan.h"

#include <gtest/gtest.h>

#include <string>

namespace zob {
namespace {

// An entry as terminfo gives it for an xterm (each string marked, so that
// the test sees which one was used).
TermCaps XtermEntry() {
  TermCaps caps;
  caps.known = true;
  caps.colours = 256;
  caps.smcup = "<smcup>";
  caps.rmcup = "<rmcup>";
  caps.smkx = "<smkx>";
  caps.rmkx = "<rmkx>";
  caps.civis = "<civis>";
  caps.cnorm = "<cnorm>";
  caps.sgr0 = "<sgr0>";
  caps.cursorShape = true;
  caps.cursorShapeReset = "<Se>";
  caps.mouseKey = true;
  return caps;
}

// The Linux console's entry: no alternate screen, no mouse key, line
// drawing through its own switch.
TermCaps LinuxConsoleEntry() {
  TermCaps caps;
  caps.known = true;
  caps.colours = 8;
  caps.smkx = "<smkx>";
  caps.rmkx = "<rmkx>";
  caps.civis = "<civis>";
  caps.cnorm = "<cnorm>";
  caps.sgr0 = "<sgr0>";
  caps.acsc = "qqxx";
  caps.smacs = "<smacs>";
  caps.rmacs = "<rmacs>";
  caps.enacs = "<enacs>";
  return caps;
}

TerminalFacts Facts(const std::string& term, const TermCaps& caps = {}) {
  TerminalFacts facts;
  facts.term = term;
  facts.caps = caps;
  return facts;
}

const std::string kMouseOn = "\x1b[?1002h\x1b[?1006h", kMouseOff = "\x1b[?1006l\x1b[?1002l";
const std::string kWrap = "\x1b[?7h", kMargins = "\x1b[r", kClear = "\x1b[H\x1b[2J";

TEST(TerminalPlan, TakeAndGiveBackTable) {
  struct Case {
    const char* name;
    TerminalFacts facts;
    bool mouse, cursorShape;
    std::string take, give;
  };
  const TerminalFacts xterm = Facts("xterm-256color", XtermEntry());
  TerminalFacts xtermNoMouse = xterm;
  xtermNoMouse.noMouse = true;
  // A type like xterm whose entry is missing: xterm's own sequences.
  const TerminalFacts missingXterm = Facts("foot-extra");
  // A type that is neither known nor like xterm: nothing it might not read.
  const TerminalFacts unknown = Facts("adm3a");
  TerminalFacts linuxConsole = Facts("linux", LinuxConsoleEntry());
  linuxConsole.utf8 = false;
  TerminalFacts linuxUtf8 = linuxConsole;
  linuxUtf8.utf8 = true;
  const Case cases[] = {
      {"xterm from its entry", xterm, true, true, "<smcup><smkx><civis>" + kWrap + kMouseOn,
       kMargins + "<sgr0><rmkx><Se><cnorm>" + kMouseOff + "<rmcup>"},
      {"ZOB_NO_MOUSE", xtermNoMouse, false, true, "<smcup><smkx><civis>" + kWrap,
       kMargins + "<sgr0><rmkx><Se><cnorm><rmcup>"},
      {"like xterm without an entry", missingXterm, true, true,
       "\x1b[?1049h\x1b[?1h\x1b=\x1b[?25l" + kWrap + kMouseOn,
       kMargins + "\x1b[m\x1b[?1l\x1b>\x1b[0 q\x1b[?25h" + kMouseOff + "\x1b[?1049l"},
      {"unknown, not like xterm", unknown, false, false, "\x1b[?25l" + kWrap,
       kMargins + "\x1b[m\x1b[?25h" + kClear},
      {"Linux console, line drawing", linuxConsole, false, false, "<smkx><civis><enacs>" + kWrap,
       kMargins + "<rmacs><sgr0><rmkx><cnorm>" + kClear},
      {"Linux console in UTF-8", linuxUtf8, false, false, "<smkx><civis>" + kWrap,
       kMargins + "<sgr0><rmkx><cnorm>" + kClear},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TerminalPlan plan = PlanTerminal(c.facts);
    EXPECT_EQ(plan.mouse, c.mouse);
    EXPECT_EQ(plan.cursorShape, c.cursorShape);
    EXPECT_EQ(plan.take, c.take);
    EXPECT_EQ(plan.give, c.give);
  }
}

TEST(TerminalPlan, LineDrawingColoursAndSoundFromTheFacts) {
  TerminalFacts linuxConsole = Facts("linux", LinuxConsoleEntry());
  linuxConsole.utf8 = false;
  linuxConsole.quiet = true;
  linuxConsole.speaker = true;
  const TerminalPlan console = PlanTerminal(linuxConsole);
  EXPECT_FALSE(console.glyphs.utf8);
  EXPECT_EQ(console.glyphs.acsOn, "<smacs>");
  EXPECT_EQ(console.glyphs.acs['q'], 'q');
  EXPECT_EQ(console.colours, 8);  // as its entry says
  EXPECT_TRUE(console.quiet);
  EXPECT_TRUE(console.speaker);

  TerminalFacts noColor = Facts("xterm-256color", XtermEntry());
  noColor.noColor = true;
  const TerminalPlan plain = PlanTerminal(noColor);
  EXPECT_TRUE(plain.glyphs.utf8);
  EXPECT_TRUE(plain.glyphs.acsOn.empty());
  EXPECT_EQ(plain.colours, 0);  // NO_COLOR: monochrome
}

TEST(TerminalPlan, TypesLikeXterm) {
  for (const char* term : {"xterm", "xterm-kitty", "tmux-256color", "screen.linux", "st-256color", "vte"})
    EXPECT_TRUE(XtermLike(term)) << term;
  for (const char* term : {"", "linux", "vt100", "dumb", "st", "ansi"}) EXPECT_FALSE(XtermLike(term)) << term;
}

}  // namespace
}  // namespace zob
