/*
 * Checks which colour mode is chosen for a set of terminal facts. Each case builds its facts by
 * hand, so the result does not depend on the terminal or environment the test runs in.
 */
#include "console/colour_choice.h"

#include <gtest/gtest.h>

#include <vector>

namespace zob {
namespace {

TEST(ChooseColourMode, ThePcColoursWhereverTheTerminalCanShowThem) {
  struct Case {
    const char* what;
    ColourFacts facts;
    ColourMode mode;
  };
  // A count of -1 stands for a terminal without a known entry and clears the known flag. The
  // xtermLike flag comes from the start of the name alone, so "xterm-new" is still given 8 colours
  // while "vt100" gets none.
  auto facts = [](const char* term, int colours, const char* colorTerm = "", bool rgb = false,
                  bool noColor = false) {
    ColourFacts f;
    f.term = term;
    f.colorTerm = colorTerm;
    f.known = colours != -1;
    f.colours = colours;
    f.directColour = rgb;
    f.noColor = noColor;
    f.xtermLike = std::string(term).rfind("xterm", 0) == 0;
    return f;
  };
  // Several cases set facts that compete: noColor beats true colour, and the name "linux" beats
  // COLORTERM.
  const std::vector<Case> cases = {
      {"COLORTERM=truecolor", facts("xterm-256color", 256, "truecolor"), ColourMode::TrueColour},
      {"COLORTERM=24bit", facts("xterm", 8, "24bit"), ColourMode::TrueColour},
      {"terminfo RGB", facts("xterm-direct", 16777216, "", true), ColourMode::TrueColour},
      {"256 colours", facts("xterm-256color", 256), ColourMode::Palette256},
      {"another COLORTERM", facts("xterm-256color", 256, "yes"), ColourMode::Palette256},
      {"16 colours", facts("xterm-16color", 16), ColourMode::Ansi16},
      {"the Linux console keeps its own 16", facts("linux", 8, "truecolor"), ColourMode::Ansi8},
      {"8 colours", facts("xterm", 8), ColourMode::Ansi8},
      {"xterm without an entry", facts("xterm-new", -1), ColourMode::Ansi8},
      {"no colours", facts("vt100", -1), ColourMode::Mono},
      {"NO_COLOR wins", facts("xterm-256color", 256, "truecolor", true, true), ColourMode::Mono},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseColourMode(c.facts), c.mode) << c.what;
}

}  // namespace
}  // namespace zob
