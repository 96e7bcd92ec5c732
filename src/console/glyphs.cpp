/*
 * Picks the bytes that draw a code page 437 glyph on a given terminal. MakeGlyphSet builds a set
 * from the terminal's strings, and GlyphFor consults that set for each code: UTF-8 text first,
 * then the terminal's line-drawing byte, then the ASCII table. The text of a Glyph is a view, and
 * a line-drawing one points into the set itself, so the set must outlive it unchanged.
 */
#include "console/glyphs.h"

#include "console/cp437.h"

namespace zob {
namespace {

// Accents dropped, frames as + - = |, shades and blocks as : % #.
constexpr char kAscii[257] =
    " oo******oooo***><|!PS_|^v><L-^v"
    " !\"#$%&'()*+,-./0123456789:;<=>?"
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmnopqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAAEeEooouuyOUcLYPf"
    "aiounNao?--%%!<>:%#|++++++|+++++"
    "++++-++++++++=+++++++++++++#_||~"
    "aBrpEsutOOOd8oen=+><||/~o..vn2# ";

// The VT100 line-drawing letter of a box-drawing code; double and mixed
// lines take the shape of the single one. 0: not a line.
char LineLetter(uint8_t code) {
  // clang-format off
  switch (code) {
    case 0xB3: case 0xBA: return 'x';
    case 0xC4: case 0xCD: return 'q';
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return 'l';
    case 0xBF: case 0xBB: case 0xB8: case 0xB7: return 'k';
    case 0xC0: case 0xC8: case 0xD4: case 0xD3: return 'm';
    case 0xD9: case 0xBC: case 0xBE: case 0xBD: return 'j';
    case 0xC3: case 0xCC: case 0xC6: case 0xC7: return 't';
    case 0xB4: case 0xB9: case 0xB5: case 0xB6: return 'u';
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return 'w';
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return 'v';
    case 0xC5: case 0xCE: case 0xD7: case 0xD8: return 'n';
    default: return 0;
  }
  // clang-format on
}

}  // namespace

char AsciiLookAlike(uint8_t code) { return kAscii[code]; }

GlyphSet MakeGlyphSet(bool utf8, std::string_view acsc, std::string smacs, std::string rmacs) {
  GlyphSet set;
  set.utf8 = utf8;
  // Without both switching strings acs stays all zero, so GlyphFor falls through to ASCII and 0xC4
  // comes out as '-'.
  if (utf8 || smacs.empty() || rmacs.empty()) return set;
  set.acsOn = std::move(smacs);
  set.acsOff = std::move(rmacs);
  // Stops before an unpaired last byte; an empty string gives no pairs.
  for (size_t i = 0; i + 1 < acsc.size(); i += 2) {
    const auto letter = static_cast<unsigned char>(acsc[i]);
    // Keeps the index within the 128 entries of acs.
    if (letter < 128) set.acs[letter] = acsc[i + 1];
  }
  return set;
}

Glyph GlyphFor(uint8_t code, const GlyphSet& set) {
  if (set.utf8) return {Cp437ToUtf8(code), false};
  if (const char letter = LineLetter(code); letter != 0 && set.acs[static_cast<size_t>(letter)] != 0)
    return {std::string_view(&set.acs[static_cast<size_t>(letter)], 1), true};
  return {std::string_view(&kAscii[code], 1), false};
}

}  // namespace zob
