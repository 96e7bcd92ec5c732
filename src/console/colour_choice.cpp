#include "console/colour_choice.h"

namespace zob {

const std::array<Rgb, 16> kPcPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// The 6 x 6 x 6 cube (levels 0, 95, 135, 175, 215, 255) for the colours and
// the grey ramp (8 + 10 n) for the two greys: #AAAAAA is nearest to #a8a8a8,
// #555555 to #585858.
const std::array<int, 16> kPc256 = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

ColourMode ChooseColourMode(const ColourFacts& f) {
  if (f.noColor) return ColourMode::Mono;
  const bool console = f.term.rfind("linux", 0) == 0;  // the Linux console: its own 16 colours
  if (!console && (f.colorTerm == "truecolor" || f.colorTerm == "24bit" || f.directColour))
    return ColourMode::TrueColour;
  if (f.colours >= 256) return console ? ColourMode::Ansi16 : ColourMode::Palette256;
  if (f.colours >= 16) return ColourMode::Ansi16;
  if (f.colours >= 8) return ColourMode::Ansi8;
  if (f.colours <= 0 && (f.xtermLike || console)) return ColourMode::Ansi8;
  return ColourMode::Mono;
}

int ColourCount(ColourMode mode) {
  switch (mode) {
    case ColourMode::Mono: return 0;
    case ColourMode::Ansi8: return 8;
    case ColourMode::Ansi16: return 16;
    case ColourMode::Palette256: return 256;
    case ColourMode::TrueColour: return 1 << 24;
  }
  return 0;
}

}  // namespace zob
