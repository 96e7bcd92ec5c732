#include "console/terminal_plan.h"

#include <string>
#include <string_view>

#include "console/colour_choice.h"

namespace zob {
namespace {

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The control strings with xterm's for what a missing entry does not say
// (nothing at all for a terminal that is not like xterm).
class Controls {
 public:
  explicit Controls(const TerminalFacts& facts) : caps_(facts.caps), xterm_(XtermLike(facts.term)) {}
  std::string Or(const std::string& fromEntry, const char* xterm) const {
    return caps_.known ? fromEntry : std::string(xterm_ ? xterm : "");
  }

 private:
  const TermCaps& caps_;
  bool xterm_;
};

std::string TakeText(const TerminalFacts& facts, const TerminalPlan& plan, const Controls& c) {
  const TermCaps& caps = facts.caps;
  std::string take = c.Or(caps.smcup, "\x1b[?1049h") + c.Or(caps.smkx, "\x1b[?1h\x1b=") +
                     (caps.known ? caps.civis : std::string("\x1b[?25l"));
  if (!plan.glyphs.acsOn.empty()) take += caps.enacs;
  take += "\x1b[?7h";  // the renderer counts on rows wrapping at their end
  if (plan.mouse) take += "\x1b[?1002h\x1b[?1006h";
  return take;
}

std::string GiveText(const TerminalFacts& facts, const TerminalPlan& plan, const Controls& c) {
  const TermCaps& caps = facts.caps;
  std::string give = "\x1b[r" + plan.glyphs.acsOff + (caps.sgr0.empty() ? std::string("\x1b[m") : caps.sgr0) +
                     c.Or(caps.rmkx, "\x1b[?1l\x1b>");
  if (plan.cursorShape)
    give += caps.cursorShapeReset.empty() ? std::string("\x1b[0 q") : caps.cursorShapeReset;
  give += caps.cnorm.empty() ? std::string("\x1b[?25h") : caps.cnorm;
  if (plan.mouse) give += "\x1b[?1006l\x1b[?1002l";
  give += c.Or(caps.rmcup, "\x1b[?1049l");
  // Without an alternate screen the main screen would stay under the
  // shell's prompt: the screen is cleared instead (and what must stay
  // readable is written after this).
  if (c.Or(caps.smcup, "\x1b[?1049h").empty()) give += "\x1b[H\x1b[2J";
  return give;
}

}  // namespace

bool XtermLike(const std::string& term) {
  for (std::string_view p : {"xterm", "tmux", "screen", "rxvt", "foot", "alacritty", "kitty", "wezterm",
                             "vte", "gnome", "konsole", "st-", "iterm"})
    if (StartsWith(term, p)) return true;
  return false;
}

TerminalPlan PlanTerminal(const TerminalFacts& facts) {
  const TermCaps& caps = facts.caps;
  const bool xterm = XtermLike(facts.term);
  TerminalPlan plan;
  ColourFacts colour;
  colour.term = facts.term;
  colour.colorTerm = facts.colorTerm;
  colour.noColor = facts.noColor;
  colour.known = caps.known;
  colour.colours = caps.colours;
  colour.directColour = caps.directColour;
  colour.xtermLike = xterm;
  plan.colours = ColourCount(ChooseColourMode(colour));
  plan.mouse = !facts.noMouse && (caps.mouseKey || xterm);
  plan.cursorShape = caps.cursorShape || xterm;
  plan.quiet = facts.quiet;
  plan.speaker = facts.speaker;
  plan.glyphs = MakeGlyphSet(facts.utf8, caps.acsc, caps.smacs, caps.rmacs);
  const Controls controls(facts);
  plan.take = TakeText(facts, plan, controls);
  plan.give = GiveText(facts, plan, controls);
  return plan;
}

}  // namespace zob
