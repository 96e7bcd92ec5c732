// Which colours the terminal can show, and the PC's sixteen colours in each
// of them. The screen was designed for the PC's palette: where the terminal
// can show any colour (or 256 of them) the PC's own colours are sent, so
// that every pair keeps the contrast it had whatever the terminal's theme;
// elsewhere the 16 (or 8) ANSI colours stand in for them.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace zob {

enum class ColourMode { Mono, Ansi8, Ansi16, Palette256, TrueColour };

// What decides it: the environment and the terminal's terminfo entry.
struct ColourFacts {
  std::string term;           // TERM
  std::string colorTerm;      // COLORTERM
  bool noColor = false;       // NO_COLOR set and not empty
  bool known = false;         // TERM has a terminfo entry
  int colours = -1;           // its "colors"; -1 when it does not say
  bool directColour = false;  // its "RGB" or "Tc" flag
  bool xtermLike = false;     // a type known to speak xterm's sequences, for an entry that is missing
};

ColourMode ChooseColourMode(const ColourFacts& facts);

// The renderer's count of colours for a mode (0, 8, 16, 256, 2^24).
int ColourCount(ColourMode mode);

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// The PC's colours 0 to 15 as its colour adapter showed them.
extern const std::array<Rgb, 16> kPcPalette;
// The colour of the 256-colour palette nearest to each of them.
extern const std::array<int, 16> kPc256;

}  // namespace zob
