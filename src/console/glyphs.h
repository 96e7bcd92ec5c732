// How the code page 437 glyphs reach a terminal: as UTF-8 when the locale's
// character set is UTF-8, else as plain ASCII with the frames drawn in the
// terminal's own line-drawing set (terminfo acsc, smacs, rmacs), so that a
// terminal that does not read UTF-8 never shows mojibake.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zob {

struct GlyphSet {
  bool utf8 = true;
  // The line-drawing set: the strings that switch to it and back, and for
  // each VT100 line-drawing letter ('q' horizontal, 'x' vertical, 'l' top
  // left corner and so on) the byte that draws it; 0 where the terminal
  // has none.
  std::string acsOn, acsOff;
  std::array<char, 128> acs{};
};

// The set for a terminal: `acsc` is terminfo's pair string ("qqxx..."),
// used only when utf8 is false and the terminal can switch sets.
GlyphSet MakeGlyphSet(bool utf8, std::string_view acsc, std::string smacs, std::string rmacs);

struct Glyph {
  std::string_view text;     // bytes to write
  bool lineDrawing = false;  // in the terminal's line-drawing set
};
// What to write for a code.
Glyph GlyphFor(uint8_t code, const GlyphSet& set);
// An ASCII character that looks like the code's glyph.
char AsciiLookAlike(uint8_t code);

}  // namespace zob
